#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the LinearDodge mode: bottom plus top, not above 1.
class KivBlendLinearDodgeOperation final : public KivBlendModeClass<KivBlendLinearDodgeOperation, KivBlendOperation, KivBlendingLinearDodge> {};
