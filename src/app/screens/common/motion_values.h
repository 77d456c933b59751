/*
 * Hands the shared motion constants to QML through one singleton, so that views and C++ code use
 * the same numbers. A timed change goes out as a map built by motionMap, which in turn calls
 * bezierCurveOf for the curve; plain numbers go out as they are. The properties are declared
 * CONSTANT and have no change signal, so a binding reads them once and would not follow a value
 * that changed at run time.
 */
#pragma once

#include "screens/common/motion.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

namespace wendaro {

// The curve as an animation's bezierCurve list takes it.
QVariantList bezierCurveOf(const CubicCurve& curve);
// {duration, curve} of a motion, for an animation to bind to.
QVariantMap motionMap(const Motion& motion);

// The screens' motions as the views animate with them.
class MotionValues : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Motion)
    QML_SINGLETON
    Q_PROPERTY(QVariantMap welcomeFadeOut READ welcomeFadeOut CONSTANT)
    Q_PROPERTY(QVariantMap dialogResize READ dialogResize CONSTANT)
    Q_PROPERTY(QVariantMap dragLift READ dragLift CONSTANT)
    Q_PROPERTY(double dragLiftElevation READ dragLiftElevation CONSTANT)
    Q_PROPERTY(QVariantMap placeholderSwitch READ placeholderSwitch CONSTANT)
    Q_PROPERTY(QVariantMap hiddenSectionFade READ hiddenSectionFade CONSTANT)
    Q_PROPERTY(int showMoreScrollDelay READ showMoreScrollDelay CONSTANT)
    Q_PROPERTY(QVariantMap showMoreScroll READ showMoreScroll CONSTANT)
public:
    explicit MotionValues(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // With 500 ms and the ease-in-out curve, this gives duration 500 and curve [0.42, 0, 0.58, 1,
    // 1, 1].
    QVariantMap welcomeFadeOut() const { return motionMap(kWelcomeFadeOut); }
    QVariantMap dialogResize() const { return motionMap(kDialogResize); }
    QVariantMap dragLift() const { return motionMap(kDragLift); }
    double dragLiftElevation() const { return kDragLiftElevation; }
    QVariantMap placeholderSwitch() const { return motionMap(kPlaceholderSwitch); }
    QVariantMap hiddenSectionFade() const { return motionMap(kHiddenSectionFade); }
    int showMoreScrollDelay() const { return kShowMoreScrollDelayMs; }
    QVariantMap showMoreScroll() const { return motionMap(kShowMoreScroll); }
};

} // namespace wendaro
