#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Overlay mode: multiply or screen, switched by the bottom.
class KivBlendOverlayOperation final : public KivBlendModeClass<KivBlendOverlayOperation, KivBlendOperation, KivBlendingOverlay> {};
