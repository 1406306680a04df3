#pragma once

#include "engine/graph/KivOperation2.h"

// Two complementary parts put back together (the processed pixels inside a
// selection and the untouched ones outside it): their coverages add up (the
// alpha is not limited to 1 before the output takes it). "inputAlpha" weighs the
// top (1 when absent).
class KivSumMergeOperation : public KivOperationClass<KivSumMergeOperation> {
protected:
    void init() override;
    void setUniforms() override;
};
