/*
 * Finds shown items by walking the window's item tree and works them with simulated mouse and key
 * events. The two lookups share one search and return null when nothing matches, which clickOn
 * accepts. The functions that go into a row or fill the name field build on these and say whether
 * they found their target.
 */
#include "screens/support/picker_hands.h"

#include "support/test_env.h"

#include <functional>
#include <QQuickWindow>
#include <QTest>

namespace wendaro::testing {
namespace {

// Searches the items drawn last first, so that a dialog is searched before the page under it.
QQuickItem* shownMatch(QQuickItem* item, const std::function<bool(QQuickItem*)>& matches)
{
    // A hidden or fully transparent item ends the search for its whole subtree, so a text inside a
    // faded-out page is not found.
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return nullptr;
    if (matches(item))
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (QQuickItem* found = shownMatch(*child, matches))
            return found;
    }
    return nullptr;
}

} // namespace

QQuickItem* shownText(QQuickItem* item, const QString& text)
{
    // inherits() also accepts derived classes, so QML types built on Text match as well.
    return shownMatch(item, [&text](QQuickItem* candidate) {
        return candidate->inherits("QQuickText") && candidate->property("text").toString() == text;
    });
}

QQuickItem* shownButton(QQuickItem* item, const QString& label)
{
    return shownMatch(item, [&label](QQuickItem* candidate) {
        return candidate->inherits("QQuickAbstractButton") && candidate->property("text").toString() == label;
    });
}

void clickOn(ViewHarness& harness, QQuickItem* item, bool twice)
{
    // Lets callers pass a lookup's result on without testing it.
    if (!item)
        return;
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    if (twice)
        QTest::mouseDClick(&harness.window(), Qt::LeftButton, {}, centre);
    else
        QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, centre);
}

bool goInto(ViewHarness& harness, const QString& name)
{
    QQuickItem* row = nullptr;
    if (!spinUntil([&] { return (row = shownText(harness.window().contentItem(), name)) != nullptr; }))
        return false;
    // A person reads the row before going into it: the list may still be settling.
    QTest::qWait(50);
    // Looked up again because the list may have replaced the row's item during the wait. If the
    // text is gone by now, nothing is clicked and the result is still true.
    clickOn(harness, shownText(harness.window().contentItem(), name), true);
    return true;
}

void typePath(ViewHarness& harness, const QString& path)
{
    QTest::keyClick(&harness.window(), Qt::Key_L, Qt::ControlModifier);
    // Gives the path field time to appear and take the focus before the typing starts.
    QTest::qWait(50);
    harness.type(path);
    QTest::keyClick(&harness.window(), Qt::Key_Return);
}

bool typeFileName(ViewHarness& harness, const QString& name)
{
    QQuickItem* field = harness.find(QStringLiteral("fileNameTextField"));
    if (!field)
        return false;
    clickOn(harness, field);
    QTest::keyClick(&harness.window(), Qt::Key_A, Qt::ControlModifier);
    harness.type(name);
    return true;
}

} // namespace wendaro::testing
