#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Screen mode: the inverse of the product of the inverses.
class KivBlendScreenOperation final : public KivBlendModeClass<KivBlendScreenOperation, KivBlendOperation, KivBlendingScreen> {};
