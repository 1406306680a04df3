#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the HardMix mode: a steep ramp of bottom plus top (fill factor 0.8), not a plain threshold.
class KivBlendHardMixOperation final : public KivBlendModeClass<KivBlendHardMixOperation, KivBlendOperation, KivBlendingHardMix> {};
