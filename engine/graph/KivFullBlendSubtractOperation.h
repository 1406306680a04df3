#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Subtract mode: bottom minus top, not below 0.
class KivFullBlendSubtractOperation final : public KivBlendModeClass<KivFullBlendSubtractOperation, KivFullBlendOperation, KivBlendingSubtract> {};
