#pragma once

#include "translations/locale_settings.h"

#include <functional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace wendaro {

// A language's own name ("Deutsch"), from its built tree; "" while it is not built. Never
// loads anything.
QString localeDisplayName(const LocaleSettings& settings, AppLocale locale);

// For pages that list every language by its own name: loads every language, then calls
// `rebuild` if `page` still exists. A language that fails to load is logged and leaves its
// name (and those after it) empty.
QCoro::Task<void> loadLanguageNames(
    LocaleSettings& settings, QPointer<QObject> page, std::function<void()> rebuild);

} // namespace wendaro
