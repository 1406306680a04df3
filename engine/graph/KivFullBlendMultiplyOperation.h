#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Multiply mode: bottom times top.
class KivFullBlendMultiplyOperation final : public KivBlendModeClass<KivFullBlendMultiplyOperation, KivFullBlendOperation, KivBlendingMultiply> {};
