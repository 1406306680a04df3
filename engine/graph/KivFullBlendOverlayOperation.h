#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Overlay mode: multiply or screen, switched by the bottom.
class KivFullBlendOverlayOperation final : public KivBlendModeClass<KivFullBlendOverlayOperation, KivFullBlendOperation, KivBlendingOverlay> {};
