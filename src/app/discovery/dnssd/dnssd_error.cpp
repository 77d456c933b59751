/*
 * Gives DNS-SD error codes a readable text and a name. The message is composed once, at
 * construction, and kept by the std::runtime_error base, so the operation's name needs no field of
 * its own; the code is kept beside it for the tests on the kind of error.
 */
#include "discovery/dnssd/dnssd_error.h"

#include <dns_sd.h>

namespace wendaro {

namespace {

QString errorText(const QString& operation, int code)
{
    // Handled first because the time-out code is not one of dns_sd.h, and dnsSdErrorName would
    // only call it "error".
    if (code == DnsSdError::kTimedOut) {
        return operation + QStringLiteral(" timed out");
    }
    // "DNS-SD browse" with a name conflict gives "DNS-SD browse failed: NameConflict (-65548)".
    // The number keeps codes apart that have no name below.
    return operation + QStringLiteral(" failed: ") + dnsSdErrorName(code) + QStringLiteral(" (")
        + QString::number(code) + QLatin1Char(')');
}

} // namespace

// The text is stored as UTF-8, which text() reads back, so characters outside ASCII survive the
// round trip.
DnsSdError::DnsSdError(const QString& operation, int code)
    : std::runtime_error(errorText(operation, code).toStdString())
    , m_code(code)
{
}

// Defined here and not inline, so that the header does without dns_sd.h.
bool DnsSdError::isNameConflict() const
{
    return m_code == kDNSServiceErr_NameConflict;
}

QString dnsSdErrorName(int code)
{
    switch (code) {
    // Also the code of a default-constructed DnsSdError, which therefore is neither a time-out nor
    // a name conflict.
    case kDNSServiceErr_NoError:
        return QStringLiteral("NoError");
    case kDNSServiceErr_Unknown:
        return QStringLiteral("Unknown");
    case kDNSServiceErr_NoSuchName:
        return QStringLiteral("NoSuchName");
    case kDNSServiceErr_NoMemory:
        return QStringLiteral("NoMemory");
    case kDNSServiceErr_BadParam:
        return QStringLiteral("BadParam");
    case kDNSServiceErr_BadReference:
        return QStringLiteral("BadReference");
    case kDNSServiceErr_BadState:
        return QStringLiteral("BadState");
    case kDNSServiceErr_BadFlags:
        return QStringLiteral("BadFlags");
    case kDNSServiceErr_Unsupported:
        return QStringLiteral("Unsupported");
    case kDNSServiceErr_NotInitialized:
        return QStringLiteral("NotInitialized");
    case kDNSServiceErr_AlreadyRegistered:
        return QStringLiteral("AlreadyRegistered");
    case kDNSServiceErr_NameConflict:
        return QStringLiteral("NameConflict");
    case kDNSServiceErr_Invalid:
        return QStringLiteral("Invalid");
    case kDNSServiceErr_Incompatible:
        return QStringLiteral("Incompatible");
    case kDNSServiceErr_BadInterfaceIndex:
        return QStringLiteral("BadInterfaceIndex");
    case kDNSServiceErr_Refused:
        return QStringLiteral("Refused");
    case kDNSServiceErr_NoSuchRecord:
        return QStringLiteral("NoSuchRecord");
    case kDNSServiceErr_NoAuth:
        return QStringLiteral("NoAuth");
    case kDNSServiceErr_NoSuchKey:
        return QStringLiteral("NoSuchKey");
    // Unlisted codes share this word; in an error text the number follows it, as in "failed: error
    // (-70000)".
    default:
        return QStringLiteral("error");
    }
}

} // namespace wendaro
