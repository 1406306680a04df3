#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the ColorDodge mode: the bottom brightened by the top; black stays black.
class KivBlendColorDodgeOperation final : public KivBlendModeClass<KivBlendColorDodgeOperation, KivBlendOperation, KivBlendingColorDodge> {};
