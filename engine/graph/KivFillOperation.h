#pragma once

#include "engine/graph/KivOperation2.h"

#include <QString>

// Fills the drawn area with "inputColor" at opacity "inputAlpha".
class KivFillOperation : public KivOperationClass<KivFillOperation> {
protected:
    void init() override;
    void setUniforms() override;
    // The statement that sets gl_FragColor from inputColor and inputAlpha.
    virtual QString fillFormula() const;
};
