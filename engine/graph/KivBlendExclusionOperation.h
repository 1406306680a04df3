#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Exclusion mode: bottom plus top minus twice their product.
class KivBlendExclusionOperation final : public KivBlendModeClass<KivBlendExclusionOperation, KivBlendOperation, KivBlendingExclusion> {};
