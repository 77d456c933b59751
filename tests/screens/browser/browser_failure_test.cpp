/*
 * Checks how file failures become codes and texts for a person. An exception from a host or from
 * this computer is turned into a BrowserFailure, which keeps its origin, its code and the error
 * itself; the page's message and the snack bar text are then read from it. The last test goes
 * straight to the common text mapping, where the same error can read differently in a notice,
 * while a device opens and in a folder listing.
 */
#include "hosting/files/file_host_error.h"
#include "screens/browser/browser_failure.h"
#include "screens/common/action_launcher.h"
#include "transfers/api/remote_api_exception.h"
#include "translations/file_failure_text.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

// Shared by the tests below: the listing text for the two unavailable codes and also for a busy
// local file.
const QString kGone = QStringLiteral("This shared folder or item is no longer accessible.");

// The browser knows one failure type: a host's answer and this computer's own file error of
// one code arrive as the same code and, where the page has a text for that code, read alike.
TEST(BrowserFailure, ARemoteAndALocalFailureOfOneCodeReadTheSame)
{
    // The remote error is built from the code's name and the local one from the code itself, so
    // the test also shows that a name is turned back into its code.
    const FileErrorCode codes[] = { FileErrorCode::rootUnavailable, FileErrorCode::entryUnavailable };
    for (const FileErrorCode code : codes) {
        const QString name = fileErrorCodeName(code);
        SCOPED_TRACE(name.toStdString());
        const BrowserFailure remote
            = BrowserFailure::from(std::make_exception_ptr(RemoteApiException(name, QStringLiteral("Gone"))));
        const BrowserFailure local = BrowserFailure::from(std::make_exception_ptr(FileHostError(code)));
        EXPECT_EQ(remote.kind, BrowserFailure::Kind::remote);
        EXPECT_EQ(local.kind, BrowserFailure::Kind::local);
        EXPECT_EQ(remote.code, code);
        EXPECT_EQ(local.code, code);
        EXPECT_EQ(listingErrorMessage(remote, QStringLiteral("Studio-PC")), kGone);
        EXPECT_EQ(listingErrorMessage(local, QStringLiteral("Studio-PC")), kGone);
    }
}

// A code of a newer host is no known code, yet its name reaches the person and the log as it
// arrived.
TEST(BrowserFailure, ACodeOutsideTheListKeepsItsName)
{
    const auto remote = std::make_exception_ptr(
        RemoteApiException(QStringLiteral("quota-exceeded"), QStringLiteral("The quota is full")));
    const auto local = std::make_exception_ptr(FileHostError(QStringLiteral("quota-exceeded")));
    const BrowserFailure fromHost = BrowserFailure::from(remote);
    const BrowserFailure fromHere = BrowserFailure::from(local);
    EXPECT_EQ(fromHost.code, FileErrorCode::other);
    EXPECT_EQ(fromHere.code, FileErrorCode::other);
    // The error is checked before it is used, as the next lines dereference it. It holds the name
    // that the code `other` cannot express.
    ASSERT_TRUE(fromHost.error && fromHere.error);
    EXPECT_EQ(fromHost.error->code(), QStringLiteral("quota-exceeded"));
    EXPECT_EQ(fromHere.error->code(), QStringLiteral("quota-exceeded"));
    // A host's answer comes with a message, which is shown; the local error was given only a name,
    // so the name becomes the text.
    EXPECT_EQ(fromHost.snackBarText(), QStringLiteral("The quota is full"));
    EXPECT_EQ(fromHere.snackBarText(), QStringLiteral("quota-exceeded"));
    EXPECT_EQ(personFailureText(remote), QStringLiteral("The quota is full"));
    EXPECT_EQ(personFailureText(local), QStringLiteral("quota-exceeded"));
}

// Each place a person reads a file failure, from the one mapping.
TEST(FileFailureText, EachViewHasItsTextForAHostsAnswerAndForThisComputersError)
{
    const QString lost
        = QStringLiteral("The connection was lost, or this shared folder is no longer accessible.");
    const QString disabled = QStringLiteral("Browsing is disabled on Studio-PC.");
    const RemoteApiException readOff(FileErrorCode::readNotAllowed, QStringLiteral("Read is disabled"));
    const RemoteApiException refused(FileErrorCode::networkError, QStringLiteral("Connection refused"));
    const FileHostError busy(FileErrorCode::entryBusy);
    struct Case {
        const char* name;
        // A reference to the base class lets one table hold remote and local errors without
        // slicing them. The errors are declared before the table and outlive it.
        const FileSourceError& error;
        FileFailureView view;
        QString text;
    };
    // A notice shows the error's own text, while a listing chooses by the kind of failure: refused
    // reading names the device, a network error gives the text about the lost connection, and a
    // busy file gives kGone. Opening a device replaces only the refused reading here and passes
    // "Connection refused" through.
    const Case cases[] = {
        { "a host that refuses reading, in a notice", readOff, FileFailureView::notice,
            QStringLiteral("Read is disabled") },
        { "a host that refuses reading, opening it", readOff, FileFailureView::deviceOpening, disabled },
        { "a host that refuses reading, listing", readOff, FileFailureView::folderListing, disabled },
        { "no answer, in a notice", refused, FileFailureView::notice, QStringLiteral("Connection refused") },
        { "no answer, opening", refused, FileFailureView::deviceOpening,
            QStringLiteral("Connection refused") },
        { "no answer, listing", refused, FileFailureView::folderListing, lost },
        { "a busy file here, in a notice", busy, FileFailureView::notice, QStringLiteral("entry-busy") },
        { "a busy file here, listing", busy, FileFailureView::folderListing, kGone },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileFailureText(c.error, c.view, QStringLiteral("Studio-PC")), c.text) << c.name;
    }
}

} // namespace
} // namespace wendaro
