#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Saturation mode: the bottom pushed away from its grey by five times the top's saturation.
class KivBlendSaturationOperation final : public KivBlendModeClass<KivBlendSaturationOperation, KivBlendOperation, KivBlendingSaturation> {};
