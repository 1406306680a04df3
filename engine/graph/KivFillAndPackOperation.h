#pragma once

#include "engine/graph/KivFillOperation.h"

// Fills the drawn area with "inputColor" at opacity "inputAlpha", half-packed.
class KivFillAndPackOperation : public KivOperationClass<KivFillAndPackOperation, KivFillOperation> {
public:
    bool packOutput() const override { return true; }

protected:
    QString fillFormula() const override;
};
