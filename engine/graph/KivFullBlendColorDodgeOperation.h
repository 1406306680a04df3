#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the ColorDodge mode: the bottom brightened by the top; black stays black.
class KivFullBlendColorDodgeOperation final : public KivBlendModeClass<KivFullBlendColorDodgeOperation, KivFullBlendOperation, KivBlendingColorDodge> {};
