#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the ColorBurn mode: the bottom darkened by the top's inverse; white stays white.
class KivBlendColorBurnOperation final : public KivBlendModeClass<KivBlendColorBurnOperation, KivBlendOperation, KivBlendingColorBurn> {};
