#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Color mode: the top's hue and saturation with the bottom's luminosity.
class KivBlendColorOperation final : public KivBlendModeClass<KivBlendColorOperation, KivBlendOperation, KivBlendingColor> {};
