#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Hue mode: the top's hue with the bottom's saturation and luminosity.
class KivBlendHueOperation final : public KivBlendModeClass<KivBlendHueOperation, KivBlendOperation, KivBlendingHue> {};
