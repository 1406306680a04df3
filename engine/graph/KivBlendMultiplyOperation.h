#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBlendOperation.h"

// Stroke and fill blend in the Multiply mode: bottom times top.
class KivBlendMultiplyOperation final : public KivBlendModeClass<KivBlendMultiplyOperation, KivBlendOperation, KivBlendingMultiply> {};
