#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Difference mode: the absolute difference.
class KivBlendDifferenceOperation final : public KivBlendModeClass<KivBlendDifferenceOperation, KivBlendOperation, KivBlendingDifference> {};
