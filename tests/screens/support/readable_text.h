#pragma once

#include "screens/support/view_harness.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace wendaro::testing {

// The contrast of two opaque colours, 1 (the same) to 21 (black on white).
double contrastRatio(QColor a, QColor b);

// Expects each named item to show its text as a person can read it in `image` (a grab of the
// harness's window): shown, not empty, inside the window and every clipping parent, not cut
// short with an ellipsis, drawn at all, and standing out from what lies behind it (3:1 at
// least, the text's colour laid over the most common colour under it).
void expectReadable(const ViewHarness& harness, const QImage& image, const QStringList& objectNames);

} // namespace wendaro::testing
