#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Hue mode: the top's hue with the bottom's saturation and luminosity.
class KivFullBlendHueOperation final : public KivBlendModeClass<KivFullBlendHueOperation, KivFullBlendOperation, KivBlendingHue> {};
