#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the LighterColor mode: the lighter of the two whole colours by luminosity.
class KivBlendLighterColorOperation final : public KivBlendModeClass<KivBlendLighterColorOperation, KivBlendOperation, KivBlendingLighterColor> {};
