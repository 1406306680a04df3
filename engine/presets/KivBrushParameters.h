#pragma once

#include "engine/brush/KivBrushKeys.h"

class KivProperties;

// Declares the 78 brush parameters in their order, each with its title, range,
// default, conversion factor, step, units, option list and save flag; 76 are
// saved (not "stampType" and "showColoredPreview").
void declareBrushParameters(KivProperties& properties);
