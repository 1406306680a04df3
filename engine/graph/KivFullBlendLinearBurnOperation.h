#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the LinearBurn mode: bottom plus top minus 1, not below 0.
class KivFullBlendLinearBurnOperation final : public KivBlendModeClass<KivFullBlendLinearBurnOperation, KivFullBlendOperation, KivBlendingLinearBurn> {};
