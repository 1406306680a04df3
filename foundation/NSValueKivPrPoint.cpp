#include "foundation/NSValueKivPrPoint.h"

QVariant valueWithKivPrPoint(const KivPrPoint& point) { return QVariant::fromValue(point); }

KivPrPoint KivPrPointValue(const QVariant& value) {
    return value.value<KivPrPoint>();
}

QVariant valueWithKivPerspectiveTransform(const KivPerspectiveTransform& transform) {
    return QVariant::fromValue(transform);
}

KivPerspectiveTransform KivPerspectiveTransformValue(const QVariant& value) {
    return value.value<KivPerspectiveTransform>();
}
