#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Lighten mode: the larger of bottom and top, per channel.
class KivBlendLightenOperation final : public KivBlendModeClass<KivBlendLightenOperation, KivBlendOperation, KivBlendingLighten> {};
