/*
 * Converts curves and motions into the plain lists and maps that QML can read.
 */
#include "screens/common/motion_values.h"

namespace wendaro {

QVariantList bezierCurveOf(const CubicCurve& curve)
{
    // Qt's list also wants the segment's end point, hence the closing 1, 1 after both control
    // points.
    return { curve.x1, curve.y1, curve.x2, curve.y2, 1.0, 1.0 };
}

QVariantMap motionMap(const Motion& motion)
{
    return { { QStringLiteral("duration"), motion.durationMs },
        { QStringLiteral("curve"), bezierCurveOf(motion.curve) } };
}

} // namespace wendaro
