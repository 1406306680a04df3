#pragma once

#include "foundation/KivPerspectiveTransform.h"
#include "foundation/KivPrPoint.h"

#include <QVariant>

Q_DECLARE_METATYPE(KivPrPoint)
Q_DECLARE_METATYPE(KivPerspectiveTransform)

// Boxing of stroke points and perspective transforms, for lists and property lists.

QVariant valueWithKivPrPoint(const KivPrPoint& point);
// The boxed point; the zero point when `value` holds something else.
KivPrPoint KivPrPointValue(const QVariant& value);

QVariant valueWithKivPerspectiveTransform(const KivPerspectiveTransform& transform);
// The boxed transform; the identity when `value` holds something else.
KivPerspectiveTransform KivPerspectiveTransformValue(const QVariant& value);
