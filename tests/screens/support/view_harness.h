#pragma once

#include "screens/app/app_services.h"

#include <functional>
#include <memory>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace wendaro::testing {

// The screens' services and a window that shows the navigator's routes, as the application
// lays them out, in a given theme brightness and interface language.
// How many different colours a picture holds, sampled on a grid: a blank or one-colour
// window has one or two.
int distinctColours(const QImage& image);

class ViewHarness {
public:
    struct Options {
        bool dark = false;
        QString localeTag = QStringLiteral("en");
        QSize size { 600, 500 };
        // Shows the application's own view (its root, keys and shortcuts) around the routes
        // instead of the bare route host; `makeRoot` makes the root it reads as `App.root`.
        std::function<QObject*(AppNavigator&, SnackBarService&, QObject* owner)> makeRoot {};
    };
    explicit ViewHarness(Options options);
    ~ViewHarness();

    AppNavigator& navigator() { return *m_navigator; }
    SnackBarService& snackBar() { return *m_snackBar; }
    QQuickWindow& window() { return *m_window; }

    // The visible item of that object name anywhere in the window (popups included), or null.
    QQuickItem* find(const QString& objectName) const;
    // Waits until the item of that name is shown and no popup is still moving in.
    QQuickItem* waitFor(const QString& objectName) const;
    // Waits until no tooltip shows, not even fading out: one that the pointer left closes
    // with a fade of its own, which a picture taken meanwhile would catch.
    void waitUntilNoToolTipShows() const;
    void click(const QString& objectName);
    void type(const QString& text);

    // The texts of `image` (a picture of this window) that a person could not read, within
    // the popup that holds the item of that name (or the whole window when no popup does):
    // cut off, too faint against their ground, or broken inside a word.
    QStringList unreadableTexts(const QImage& image, const QString& objectName) const;
    // Those of `wanted` that are not shown whole within the same frame.
    QStringList missingTexts(const QString& objectName, const QStringList& wanted) const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    AppNavigator* m_navigator = nullptr;
    SnackBarService* m_snackBar = nullptr;
    QQuickWindow* m_window = nullptr;
};

} // namespace wendaro::testing
