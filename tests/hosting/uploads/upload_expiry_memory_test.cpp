#include "hosting/routes/files_api_fixture.h"

#include <algorithm>
#include <cstdio>
#include <QFile>
#include <unistd.h>

using namespace wendaro;
using namespace wendaro::testing;

namespace {

// The resident memory of this process in MiB.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

class UploadExpiryMemory : public FilesApiTest { };

// Many sessions of 1000 files, from four addresses, expire with their temporary files: the
// clean-up removes them a few at a time, and the memory the sessions took goes back to the
// system afterwards. The full figure (120 sessions, 120,000 files) is
// bench/upload_expiry_memory_bench.sh; WENDARO_EXPIRED_SESSIONS sets the number here.
TEST_F(UploadExpiryMemory, MemoryComesBackOnceExpiredSessionsAreCleanedUp)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed memory in quarantine and never gives it back: what
    // this measures is the plain build's allocator.
    GTEST_SKIP() << "resident memory is the sanitizer's own in this build";
#endif
    const int sessions = qEnvironmentVariableIsSet("WENDARO_EXPIRED_SESSIONS")
        ? qEnvironmentVariableIntValue("WENDARO_EXPIRED_SESSIONS")
        : 8;
    constexpr int kFilesPerSession = 1000;
    // One round first, so that what any first use allocates once counts as idle.
    const auto prepareSession = [&](int session) {
        remoteAddress = QStringLiteral("127.0.0.%1").arg(1 + session % 4);
        QList<UploadFileMetadataDto> files;
        for (int i = 0; i < kFilesPerSession; ++i) {
            files.append(upload(QString::number(i), QStringLiteral("s%1-f%2.bin").arg(session).arg(i), 1));
        }
        return prepare(files).status;
    };
    const auto expireAll = [&] {
        nowMs += kUploadSessionIdleMs + 1;
        m_controller->expireUploadState();
        runVoidTask(m_controller->uploads().expiredFilesRemoved(), std::chrono::minutes(10));
    };
    ASSERT_EQ(prepareSession(0), 200);
    expireAll();
    const double idle = residentMiB();

    for (int session = 0; session < sessions; ++session) {
        // Within the writes limiter: four addresses, a fresh minute for each round of them.
        if (session % 4 == 0) {
            limiterNow += std::chrono::seconds(61);
        }
        ASSERT_EQ(prepareSession(session), 200) << session;
    }
    const double prepared = residentMiB();
    ASSERT_EQ(m_controller->uploads().sessionCount(), sessions);
    expireAll();
    const double after = residentMiB();

    EXPECT_EQ(m_controller->uploads().sessionCount(), 0);
    EXPECT_EQ(m_controller->uploads().reservedTargetCount(), 0);
    EXPECT_TRUE(namesIn(QString()).isEmpty());
    std::printf("expired sessions: %d of %d files; resident MiB: idle %.1f, prepared %.1f, cleaned up %.1f\n",
        sessions, kFilesPerSession, idle, prepared, after);
    // At most half of what the sessions took stays (a heap that keeps its freed pages keeps
    // all of it), and never 64 MiB.
    EXPECT_LT(after - idle, std::min(64.0, (prepared - idle) / 2));
}

} // namespace
