#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Screen mode: the inverse of the product of the inverses.
class KivFullBlendScreenOperation final : public KivBlendModeClass<KivFullBlendScreenOperation, KivFullBlendOperation, KivBlendingScreen> {};
