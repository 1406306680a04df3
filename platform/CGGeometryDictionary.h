#pragma once

#include "platform/CGRect.h"

#include <QVariantMap>

// The dictionary form of CoreGraphics rectangles: numbers under "X", "Y",
// "Width" and "Height".
QVariantMap CGRectCreateDictionaryRepresentation(CGRect rect);
// False, leaving the rectangle alone, when a key is missing or not a finite number.
[[nodiscard]] bool CGRectMakeWithDictionaryRepresentation(const QVariantMap& dictionary, CGRect* rect);
