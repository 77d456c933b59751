/*
 * Hands the constants of BrowserMetrics to QML, as properties of a singleton that QML knows by the
 * name BrowserMetrics. Each getter returns the constant of the C++ struct, so a size changed there
 * reaches the views and the paging and column arithmetic together. The properties are CONSTANT:
 * bindings get no change signal from them, so these sizes must stay fixed while the program runs.
 */
#pragma once

#include "screens/browser/browser_metrics.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The browser's row and tile sizes as the views lay their rows, tiles and margins out with.
class BrowserMetricsValues : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BrowserMetrics)
    QML_SINGLETON
    Q_PROPERTY(double rowHeight READ rowHeight CONSTANT)
    Q_PROPERTY(double rowPadding READ rowPadding CONSTANT)
    Q_PROPERTY(double listTopMargin READ listTopMargin CONSTANT)
    Q_PROPERTY(double listBottomMargin READ listBottomMargin CONSTANT)
    Q_PROPERTY(double gridSideMargin READ gridSideMargin CONSTANT)
    Q_PROPERTY(double gridBottomMargin READ gridBottomMargin CONSTANT)
public:
    explicit BrowserMetricsValues(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    double rowHeight() const { return BrowserMetrics::kRowHeight; }
    double rowPadding() const { return BrowserMetrics::kRowPadding; }
    double listTopMargin() const { return BrowserMetrics::kListTopMargin; }
    double listBottomMargin() const { return BrowserMetrics::kListBottomMargin; }
    double gridSideMargin() const { return BrowserMetrics::kGridSideMargin; }
    double gridBottomMargin() const { return BrowserMetrics::kGridBottomMargin; }
};

} // namespace wendaro
