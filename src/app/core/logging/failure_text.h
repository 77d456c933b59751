#pragma once

#include <exception>
#include <QString>

namespace wendaro {

// The text of a caught failure for a log line: what() of a std::exception, else "unknown error".
QString failureText(const std::exception_ptr& failure);

} // namespace wendaro
