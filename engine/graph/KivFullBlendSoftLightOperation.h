#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the SoftLight mode: a soft darkening or lightening, switched by the top.
class KivFullBlendSoftLightOperation final : public KivBlendModeClass<KivFullBlendSoftLightOperation, KivFullBlendOperation, KivBlendingSoftLight> {};
