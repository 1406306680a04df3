#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the LighterColor mode: the lighter of the two whole colours by luminosity.
class KivFullBlendLighterColorOperation final : public KivBlendModeClass<KivFullBlendLighterColorOperation, KivFullBlendOperation, KivBlendingLighterColor> {};
