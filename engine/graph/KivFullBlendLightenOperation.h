#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Lighten mode: the larger of bottom and top, per channel.
class KivFullBlendLightenOperation final : public KivBlendModeClass<KivFullBlendLightenOperation, KivFullBlendOperation, KivBlendingLighten> {};
