#pragma once

#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "transfers/history/history_clearing.h"

#include <memory>
#include <QObject>
#include <QPointer>

namespace wendaro {

// The questions and the message of clearing the history, asked for `screen` (the Recent tab
// or the settings page): the yes/no dialog, and the notice only while that screen exists.
// Without a navigator nothing is confirmed; without a snack bar nothing is shown.
class ScreenHistoryClearPrompts final : public HistoryClearPrompts {
public:
    ScreenHistoryClearPrompts(const QObject* screen, AppNavigator* navigator, SnackBarService* snackBar);

    QCoro::Task<bool> confirm(QString title, QString message) override;
    bool isMounted() const override { return !m_screen.isNull(); }
    void showSuccess(QString text) override;

private:
    QPointer<const QObject> m_screen;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
};

std::shared_ptr<HistoryClearPrompts> historyClearPrompts(
    const QObject* screen, AppNavigator& navigator, SnackBarService& snackBar);

} // namespace wendaro
