#pragma once

#include "engine/graph/KivOperation2.h"

// Flattens input 1 onto "inputColor": every pixel becomes opaque, opaque
// pixels stay as they are.
class KivMakeOpaqueOperation : public KivOperationClass<KivMakeOpaqueOperation> {
protected:
    void init() override;
    void setUniforms() override;
};
