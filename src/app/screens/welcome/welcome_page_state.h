#pragma once

#include "core/providers/provider_container.h"
#include "core/settings/app_locale.h"
#include "core/settings/settings_notifier.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

#include <functional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace wendaro {

// The welcome flow: three slides stepped through with "Next" (or swiped, or turned with the
// wheel), a language menu, and "Get started", which first asks for a shared folder when this
// computer can share and shares none yet, then runs the caller's finish. The close button
// finishes at once.
class WelcomePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application root or openWelcomePage")
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY pageIndexChanged)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(bool lastPage READ lastPage NOTIFY pageIndexChanged)
    Q_PROPERTY(QString buttonKey READ buttonKey NOTIFY pageIndexChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    Q_PROPERTY(int animationDuration READ animationDuration CONSTANT)
    Q_PROPERTY(bool pointerOverSlides READ pointerOverSlides WRITE setPointerOverSlides NOTIFY
            pointerOverSlidesChanged)
    Q_PROPERTY(bool needsSharedFolders READ needsSharedFolders NOTIFY needsSharedFoldersChanged)
    Q_PROPERTY(QVariantList features READ features CONSTANT)
    Q_PROPERTY(QVariantList languages READ languages NOTIFY languagesChanged)
    Q_PROPERTY(QString storedLocaleTag READ storedLocaleTag NOTIFY languagesChanged)
    Q_PROPERTY(QString currentLocaleTag READ currentLocaleTag NOTIFY languagesChanged)
public:
    static constexpr int kPageCount = 3;
    static constexpr int kAnimationMs = 700;

    struct Services {
        ProviderContainer* container = nullptr;
        AppNavigator* navigator = nullptr;
        SnackBarService* snackBar = nullptr;
        // The caller's end of the flow; a failure leaves the page shown.
        std::function<QCoro::Task<void>()> finish;
        // Asks for a first shared folder and completes once that page closed; none: the
        // shared-folders page through the navigator.
        std::function<QCoro::Task<void>()> openSharedFolders;
        // Switches and stores the interface language; none: the preferences' and the
        // process's locale settings.
        LocaleChoiceApplier applyLocale;
        // Rebuilds the tray's menu in the new language; its failures are ignored.
        std::function<void()> rebuildTray;
    };

    explicit WelcomePageState(Services services, QObject* parent = nullptr);

    int pageIndex() const { return m_pageIndex; }
    int pageCount() const { return kPageCount; }
    bool lastPage() const { return m_pageIndex == kPageCount - 1; }
    QString buttonKey() const;
    bool busy() const { return m_busy; }
    bool animating() const { return m_animating; }
    int animationDuration() const { return kAnimationMs; }
    bool pointerOverSlides() const { return m_pointerOverSlides; }
    void setPointerOverSlides(bool over);
    // This computer can share folders and shares none.
    bool needsSharedFolders() const;
    // The slides: icon code point and the keys of their title and body.
    QVariantList features() const;
    // The 22 languages in order: tag, short code and the language's own name (its tag while
    // that language is not loaded).
    QVariantList languages() const;
    // The stored choice; "" while the system's language is followed.
    QString storedLocaleTag() const;
    QString currentLocaleTag() const;

    // Sets the finish of a state made before its caller knew it.
    void setFinish(std::function<QCoro::Task<void>()> finish) { m_services.finish = std::move(finish); }

    // The bottom button: the next slide, or "Get started" on the last.
    Q_INVOKABLE void pressButton();
    Q_INVOKABLE void close();
    // Moves to slide `target`; false (nothing happens) while a move runs, while no pager
    // shows the slides, or when the target is outside the slides or already shown.
    Q_INVOKABLE bool animateToWelcomePage(int count, int target, bool scrollToTop = false);
    // The view's pager is shown (or gone); a move runs only while it is.
    Q_INVOKABLE void setPagerAttached(bool attached);
    // The pager's move, and the scroll back to the top with it, came to an end (finished or
    // stopped): a new move may start.
    Q_INVOKABLE void slideMoveEnded();
    // The pager settled on a slide (a swipe included).
    Q_INVOKABLE void setPageIndex(int index);
    // A wheel or trackpad turn on the page; true when the slides take it (the page must not
    // scroll then). `scrollViewCanScroll`: the page's content is taller than the window.
    Q_INVOKABLE bool wheel(double dx, double dy, bool scrollViewCanScroll);
    Q_INVOKABLE void chooseLanguage(const QString& tag);

    QCoro::Task<void> finishWelcome(bool openSharedFoldersFirst);
    QCoro::Task<void> chooseWelcomeLanguage(AppLocale locale);

Q_SIGNALS:
    void pageIndexChanged();
    void busyChanged();
    void animatingChanged();
    void pointerOverSlidesChanged();
    void needsSharedFoldersChanged();
    void languagesChanged();
    // The view moves its pager from `previousIndex` to the page index, and scrolls its
    // content back to the top with it when asked, in animationDuration along the slides'
    // curve; it calls slideMoveEnded once both are over.
    void slideMoveStarted(int previousIndex, bool scrollToTop);

private:
    void launch(QCoro::Task<void> task, const QString& action);
    void setBusy(bool busy);
    void setAnimating(bool animating);

    Services m_services;
    int m_pageIndex = 0;
    bool m_busy = false;
    bool m_animating = false;
    bool m_pointerOverSlides = false;
    bool m_needsSharedFolders = false;
    bool m_pagerAttached = false;
};

// Opens the welcome flow as a page over the others (the settings' "Show welcome again"):
// finishing it closes the page, and the result is true. "welcome_completed" is not touched.
QCoro::Task<bool> openWelcomePage(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar);

// The languages' short codes of the menu's badges ("ZH" for both Chinese).
QString languageShortCode(AppLocale locale);

} // namespace wendaro
