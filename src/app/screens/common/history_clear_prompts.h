#pragma once

#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "transfers/history/history_clearing.h"

#include <QObject>

namespace wendaro {

// The questions and the message of clearing the history, asked for `screen` (the Recent tab
// or the settings page): the yes/no dialog, and the notice only while that screen exists.
HistoryClearPrompts historyClearPrompts(
    const QObject* screen, AppNavigator& navigator, SnackBarService& snackBar);

} // namespace wendaro
