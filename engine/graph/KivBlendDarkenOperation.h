#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Darken mode: the smaller of bottom and top, per channel.
class KivBlendDarkenOperation final : public KivBlendModeClass<KivBlendDarkenOperation, KivBlendOperation, KivBlendingDarken> {};
