#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the SoftLight mode: a soft darkening or lightening, switched by the top.
class KivBlendSoftLightOperation final : public KivBlendModeClass<KivBlendSoftLightOperation, KivBlendOperation, KivBlendingSoftLight> {};
