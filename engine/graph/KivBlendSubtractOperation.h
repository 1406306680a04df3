#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Subtract mode: bottom minus top, not below 0.
class KivBlendSubtractOperation final : public KivBlendModeClass<KivBlendSubtractOperation, KivBlendOperation, KivBlendingSubtract> {};
