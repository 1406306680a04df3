#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the VividLight mode: colour burn or colour dodge, switched by the top.
class KivFullBlendVividLightOperation final : public KivBlendModeClass<KivFullBlendVividLightOperation, KivFullBlendOperation, KivBlendingVividLight> {};
