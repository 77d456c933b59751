// A request target as a peer sends it: its query decodes strictly, and a path the host
// accepts for a shared root names that root or something inside it, never beyond.
#include "hosting/files/file_host_error.h"
#include "hosting/files/host_paths.h"
#include "hosting/http/request_target.h"

#include <cstdint>
#include <cstdlib>
#include <QDir>

using namespace wendaro;

namespace {

const QString kRoot = QStringLiteral("/srv/shared/root");

void checkInsideRoot(const QString& path)
{
    QString accepted;
    try {
        accepted = normalizeRelativePath(path);
    } catch (const FileHostError&) {
        return;
    }
    const QString joined = QDir::cleanPath(kRoot + QLatin1Char('/') + accepted);
    if (joined != kRoot && !joined.startsWith(kRoot + QLatin1Char('/'))) {
        std::abort();
    }
    for (const QString& segment : relativePathSegments(accepted)) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<RequestTarget> target = parseRequestTarget(bytes);
    if (target) {
        for (auto it = target->parameters.cbegin(); it != target->parameters.cend(); ++it) {
            checkInsideRoot(it.value());
        }
    }
    if (const std::optional<QString> decoded = decodeQueryComponent(bytes)) {
        // What decodes, encoded again, decodes to the same text.
        const QByteArray encoded = decoded->toUtf8().toPercentEncoding();
        if (decodeQueryComponent(encoded) != decoded) {
            std::abort();
        }
        checkInsideRoot(*decoded);
    }
    return 0;
}
