#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Divide mode: bottom divided by top, not above 1.
class KivFullBlendDivideOperation final : public KivBlendModeClass<KivFullBlendDivideOperation, KivFullBlendOperation, KivBlendingDivide> {};
