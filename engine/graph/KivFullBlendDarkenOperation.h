#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Darken mode: the smaller of bottom and top, per channel.
class KivFullBlendDarkenOperation final : public KivBlendModeClass<KivFullBlendDarkenOperation, KivFullBlendOperation, KivBlendingDarken> {};
