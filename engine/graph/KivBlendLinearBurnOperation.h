#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the LinearBurn mode: bottom plus top minus 1, not below 0.
class KivBlendLinearBurnOperation final : public KivBlendModeClass<KivBlendLinearBurnOperation, KivBlendOperation, KivBlendingLinearBurn> {};
