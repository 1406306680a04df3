#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the LinearDodge mode: bottom plus top, not above 1.
class KivFullBlendLinearDodgeOperation final : public KivBlendModeClass<KivFullBlendLinearDodgeOperation, KivFullBlendOperation, KivBlendingLinearDodge> {};
