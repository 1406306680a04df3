#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Exclusion mode: bottom plus top minus twice their product.
class KivFullBlendExclusionOperation final : public KivBlendModeClass<KivFullBlendExclusionOperation, KivFullBlendOperation, KivBlendingExclusion> {};
