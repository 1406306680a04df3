#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the LinearLight mode: linear burn or linear dodge, switched by the top.
class KivFullBlendLinearLightOperation final : public KivBlendModeClass<KivFullBlendLinearLightOperation, KivFullBlendOperation, KivBlendingLinearLight> {};
