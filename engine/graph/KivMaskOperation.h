#pragma once

#include "engine/graph/KivOperation2.h"

#include <QString>

// Input 1 with its alpha times input 2's alpha times "inputAlpha" (1.0 when
// unset). An empty mask still runs and gives a transparent result. The other
// alpha masks differ only in their formula.
class KivMaskOperation : public KivOperationClass<KivMaskOperation> {
protected:
    void init() override;
    void setUniforms() override;
    // The statement that sets gl_FragColor from b (input 1), t (input 2) and inputAlpha.
    virtual QString maskFormula() const;
};
