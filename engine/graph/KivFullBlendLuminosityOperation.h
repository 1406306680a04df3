#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Luminosity mode: the bottom's hue and saturation with the top's luminosity.
class KivFullBlendLuminosityOperation final : public KivBlendModeClass<KivFullBlendLuminosityOperation, KivFullBlendOperation, KivBlendingLuminosity> {};
