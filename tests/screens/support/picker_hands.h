#pragma once

#include "screens/support/view_harness.h"

#include <QQuickItem>
#include <QString>

namespace wendaro::testing {

// What a person does in a file or folder dialog, through what it shows: rows and buttons are
// found by their visible texts, the name field by its name, the path is typed after Ctrl+L.

// The shown text item of exactly that text under `item`, or null.
QQuickItem* shownText(QQuickItem* item, const QString& text);
// The shown button of that label under `item`, or null.
QQuickItem* shownButton(QQuickItem* item, const QString& label);
// A click, or a double click, on the middle of `item`.
void clickOn(ViewHarness& harness, QQuickItem* item, bool twice = false);
// Double-clicks the row that shows `name` once it is shown; false when it never is.
bool goInto(ViewHarness& harness, const QString& name);
// Ctrl+L, the path, Enter.
void typePath(ViewHarness& harness, const QString& path);
// Into the shown name field ("fileNameTextField"): a click, everything selected, `name` typed
// over it; false when no such field is shown.
bool typeFileName(ViewHarness& harness, const QString& name);

} // namespace wendaro::testing
