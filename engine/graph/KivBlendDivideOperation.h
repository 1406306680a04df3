#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Divide mode: bottom divided by top, not above 1.
class KivBlendDivideOperation final : public KivBlendModeClass<KivBlendDivideOperation, KivBlendOperation, KivBlendingDivide> {};
