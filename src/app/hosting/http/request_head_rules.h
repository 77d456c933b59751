#pragma once

#include "hosting/http/request_parser.h"

#include <optional>
#include <QByteArrayView>
#include <QString>

namespace wendaro {

// Why a request head that the HTTP parser took apart must still be refused with 400 and the
// end of the connection, or nothing when it is fine. Each rule closes a way in which this
// server and a peer (or a proxy in between) could read one stream of bytes as different
// requests, or in which a request would be served that no honest client sends:
// - a target of neither origin form ("/a?b"), absolute form with an http or https scheme and
//   an authority without user information, nor "*";
// - a field line continued on the next line by leading blanks (obsolete folding), or
//   blanks between the request line and the first field;
// - an HTTP/1.1 request without Host, any request with two, or a Host that is no host and
//   port;
// - any Transfer-Encoding other than exactly "chunked": a body whose end cannot be known
//   must not be read as the next request, and no other coding is decoded here.
// fieldLines are the raw bytes of the field lines as received, up to and including the
// empty line that ends the head.
std::optional<QString> requestHeadFault(const RequestHead& head, QByteArrayView fieldLines);

} // namespace wendaro
