#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the HardLight mode: multiply or screen, switched by the top.
class KivFullBlendHardLightOperation final : public KivBlendModeClass<KivFullBlendHardLightOperation, KivFullBlendOperation, KivBlendingHardLight> {};
