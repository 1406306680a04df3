#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the ColorBurn mode: the bottom darkened by the top's inverse; white stays white.
class KivFullBlendColorBurnOperation final : public KivBlendModeClass<KivFullBlendColorBurnOperation, KivFullBlendOperation, KivBlendingColorBurn> {};
