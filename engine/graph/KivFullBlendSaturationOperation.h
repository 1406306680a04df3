#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Saturation mode: the bottom pushed away from its grey by five times the top's saturation.
class KivFullBlendSaturationOperation final : public KivBlendModeClass<KivFullBlendSaturationOperation, KivFullBlendOperation, KivBlendingSaturation> {};
