#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the HardLight mode: multiply or screen, switched by the top.
class KivBlendHardLightOperation final : public KivBlendModeClass<KivBlendHardLightOperation, KivBlendOperation, KivBlendingHardLight> {};
