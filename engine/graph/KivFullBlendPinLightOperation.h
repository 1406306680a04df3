#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the PinLight mode: darken or lighten, switched by the top.
class KivFullBlendPinLightOperation final : public KivBlendModeClass<KivFullBlendPinLightOperation, KivFullBlendOperation, KivBlendingPinLight> {};
