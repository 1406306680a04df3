#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the HardMix mode: a steep ramp of bottom plus top (fill factor 0.8), not a plain threshold.
class KivFullBlendHardMixOperation final : public KivBlendModeClass<KivFullBlendHardMixOperation, KivFullBlendOperation, KivBlendingHardMix> {};
