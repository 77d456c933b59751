#pragma once

#include "core/logging/logger.h"
#include "screens/common/snack_bar_service.h"

#include <exception>
#include <functional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <stdexcept>

namespace wendaro {

// A failure of the screens whose text is already the person's (a translated text): it is shown
// as it is.
class ShownTextError : public std::runtime_error {
public:
    explicit ShownTextError(const QString& text)
        : std::runtime_error(text.toStdString())
    {
    }
    QString text() const { return QString::fromStdString(what()); }
};

// The text a person reads for a failure: the message of a paired host's answer, the code text
// of a file error of this computer, a text of the application's own that the failure carries,
// else `otherText` (the generic error text when that is empty). Internal detail (an
// exception's what()) never reaches it.
QString personFailureText(const std::exception_ptr& failure, const QString& otherText = {});

// Where a screen action's failure goes: a log line "<action> failed" with the failure's detail,
// and an error snack bar with the person's text (`otherText` for a failure without one of its
// own). Without a snack bar, or once `shown` (when given) answers false, only the log hears of
// it.
struct ActionFailureReport {
    Logger log;
    QString action;
    QPointer<SnackBarService> snackBar;
    QString otherText = {};
    std::function<bool()> shown = {};
};

// Logs `failure` and shows its person's text, as `report` says.
void reportActionFailure(const ActionFailureReport& report, const std::exception_ptr& failure);

// Keeps a started screen action running to its end and reports its failure: the log always
// hears of it, the snack bar only while `owner` is alive (a page that closed shows nothing).
// Without an owner the snack bar shows every failure.
void launchAction(QObject* owner, QCoro::Task<void> task, ActionFailureReport report);

namespace detail {

template <class T> QCoro::Task<void> awaitDiscarding(QCoro::Task<T> task)
{
    [[maybe_unused]] T result = co_await task;
}

} // namespace detail

// The same for an action whose answer nobody needs.
template <class T> void launchAction(QObject* owner, QCoro::Task<T> task, ActionFailureReport report)
{
    launchAction(owner, detail::awaitDiscarding(std::move(task)), std::move(report));
}

} // namespace wendaro
