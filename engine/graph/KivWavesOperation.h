#pragma once

#include "engine/graph/KivPixelizeOperation.h"

// The pixelize program under another name: the waves filter never sets its
// "size", so the block side is 0 and every pixel passes through.
class KivWavesOperation : public KivOperationClass<KivWavesOperation, KivPixelizeOperation> {};
