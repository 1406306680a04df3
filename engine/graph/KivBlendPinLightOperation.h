#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the PinLight mode: darken or lighten, switched by the top.
class KivBlendPinLightOperation final : public KivBlendModeClass<KivBlendPinLightOperation, KivBlendOperation, KivBlendingPinLight> {};
