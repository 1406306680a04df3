#pragma once

#include "engine/graph/KivMaskOperation.h"

// Input 1's colour with input 2's alpha ("inputAlpha" is declared but not used).
class KivMaskTopOperation : public KivOperationClass<KivMaskTopOperation, KivMaskOperation> {
protected:
    QString maskFormula() const override;
};
