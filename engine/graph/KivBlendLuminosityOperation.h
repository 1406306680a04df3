#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Luminosity mode: the bottom's hue and saturation with the top's luminosity.
class KivBlendLuminosityOperation final : public KivBlendModeClass<KivBlendLuminosityOperation, KivBlendOperation, KivBlendingLuminosity> {};
