#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Difference mode: the absolute difference.
class KivFullBlendDifferenceOperation final : public KivBlendModeClass<KivFullBlendDifferenceOperation, KivFullBlendOperation, KivBlendingDifference> {};
