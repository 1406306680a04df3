#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Normal mode: the top's own colour.
class KivFullBlendNormalOperation final : public KivBlendModeClass<KivFullBlendNormalOperation, KivFullBlendOperation, KivBlendingNormal> {};
