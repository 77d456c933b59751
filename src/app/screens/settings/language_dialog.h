#pragma once

#include "core/settings/settings_notifier.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "translations/locale_settings.h"
#include "translations/translation_export.h"

#include <functional>
#include <optional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace wendaro {

// What the language dialog needs besides the settings and the translations.
struct LanguageDialogServices {
    // Switches the interface language and stores the choice (SettingsNotifier::setLocale's).
    LocaleChoiceApplier applyChoice;
    // Rebuilds the tray's menu in the new language; its failures are not the dialog's.
    std::function<void()> initTray = [] {};
    SaveLocationChooser chooseSaveLocation;
    QPointer<SnackBarService> snackBar;
    // "Edit translation" is offered on desktops only.
    bool desktop = true;
};

// The interface language: following the system, then every language in its own name. The
// names of languages not loaded yet are empty until all are loaded, which the dialog starts
// when it opens.
class LanguageDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the settings page")
    // {"tag": "" for the system's language, else the language's tag; "label"}.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(QString selectedTag READ selectedTag NOTIFY changed)
    Q_PROPERTY(bool showEditTranslation READ showEditTranslation CONSTANT)
public:
    LanguageDialogState(SettingsNotifier& settings, LocaleSettings& locales, LanguageDialogServices services,
        QObject* parent = nullptr);

    QVariantList entries() const;
    QString selectedTag() const;
    bool showEditTranslation() const { return m_services.desktop; }

    // A line of the list; "" follows the system.
    Q_INVOKABLE void choose(const QString& tag);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void editTranslation();

    QCoro::Task<void> chooseLanguage(QString tag);
    QCoro::Task<void> exportChosenTranslation();

Q_SIGNALS:
    void changed();

private:
    SettingsNotifier& m_settings;
    LocaleSettings& m_locales;
    LanguageDialogServices m_services;
};

QCoro::Task<void> showLanguageDialog(AppNavigator& navigator, SettingsNotifier& settings,
    LocaleSettings& locales, LanguageDialogServices services);

} // namespace wendaro
