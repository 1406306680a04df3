#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Normal mode: the top's own colour.
class KivBlendNormalOperation final : public KivBlendModeClass<KivBlendNormalOperation, KivBlendOperation, KivBlendingNormal> {};
