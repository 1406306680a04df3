#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the VividLight mode: colour burn or colour dodge, switched by the top.
class KivBlendVividLightOperation final : public KivBlendModeClass<KivBlendVividLightOperation, KivBlendOperation, KivBlendingVividLight> {};
