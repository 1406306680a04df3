#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the DarkerColor mode: the darker of the two whole colours by luminosity.
class KivBlendDarkerColorOperation final : public KivBlendModeClass<KivBlendDarkerColorOperation, KivBlendOperation, KivBlendingDarkerColor> {};
