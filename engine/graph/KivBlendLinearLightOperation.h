#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the LinearLight mode: linear burn or linear dodge, switched by the top.
class KivBlendLinearLightOperation final : public KivBlendModeClass<KivBlendLinearLightOperation, KivBlendOperation, KivBlendingLinearLight> {};
