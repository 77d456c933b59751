#pragma once

#include "hosting/http/server_tls_context.h"

#include <QSslConfiguration>

namespace wendaro {

// The TLS settings of every server connection: TLS 1.3, and TLS 1.2 only with ECDHE key
// exchange and AEAD ciphers (no static RSA, CBC or pre-shared-key suites). A client
// certificate is asked for but not required.
QSslConfiguration serverSslConfiguration(const ServerTlsContext& tls);

} // namespace wendaro
