#pragma once

#include <QString>

namespace wendaro {

// The Content-Disposition value of a download: an ASCII fallback name and the UTF-8 name
// percent-encoded as a URI component.
QString contentDisposition(const QString& name);

} // namespace wendaro
