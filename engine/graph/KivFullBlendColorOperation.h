#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Color mode: the top's hue and saturation with the bottom's luminosity.
class KivFullBlendColorOperation final : public KivBlendModeClass<KivFullBlendColorOperation, KivFullBlendOperation, KivBlendingColor> {};
