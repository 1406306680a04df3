#pragma once

#include "engine/brush/KivBrushKeys.h"
#include "engine/properties/KivProperties.h"

// Takes the brush's scatter, dynamics, texture and smoothing out of the way,
// at full flow and opacity, so that one tap lays its tip alone.
template <class Brush>
void keepTheTipAlone(Brush& brush) {
    for (const QString& key : {KivBrushKey::jitterEnabled, KivBrushKey::dynamicsEnabled, KivBrushKey::patternEnabled})
        brush.properties()->setBool(false, key);
    brush.properties()->setInteger(1, KivBrushKey::jitterCount);
    brush.properties()->setInteger(0, KivBrushKey::smoothing);
    brush.properties()->setFloat(1, KivBrushKey::autosetFlow);
    brush.properties()->setFloat(1, KivBrushKey::autosetOpacity);
}
