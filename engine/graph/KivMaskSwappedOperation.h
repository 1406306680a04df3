#pragma once

#include "engine/graph/KivMaskOperation.h"

// Input 2's colour with its alpha times input 1's alpha times "inputAlpha":
// input 1 is the mask.
class KivMaskSwappedOperation : public KivOperationClass<KivMaskSwappedOperation, KivMaskOperation> {
protected:
    QString maskFormula() const override;
};
