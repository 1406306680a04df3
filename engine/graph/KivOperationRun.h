#pragma once

#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

#include <QString>

#include <memory>

// Small helpers for code that runs pixel operations on buffers directly, outside
// the graph.

// The operation in the slot, made on first use with the name and "inputAlpha" 1.
template <class Operation>
std::shared_ptr<KivOperation2> cachedOperation(std::shared_ptr<KivOperation2>& slot, const char* name) {
    if (!slot) {
        slot = Operation::createOperation();
        slot->setName(QString::fromUtf8(name));
        slot->setParameter(1.0, KivParameterKey::inputAlpha);
    }
    return slot;
}

// Runs a one-input operation from `input` into `output` with both rectangles.
inline void runOperation(KivOperation2& op, KivStorage2& input, KivStorage2& output, CGRect inputRect,
                         CGRect outputRect) {
    op.setInputStorage1(input.shared_from_this());
    op.setOutputStorage(output.shared_from_this());
    op.setInputRect(inputRect);
    op.setOutputRect(outputRect);
    op.process();
}
