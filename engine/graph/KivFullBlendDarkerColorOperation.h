#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the DarkerColor mode: the darker of the two whole colours by luminosity.
class KivFullBlendDarkerColorOperation final : public KivBlendModeClass<KivFullBlendDarkerColorOperation, KivFullBlendOperation, KivBlendingDarkerColor> {};
