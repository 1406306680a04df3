#pragma once

#include "engine/graph/KivGraphImage.h"
#include "engine/graph/KivMipmapOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

#include <memory>
#include <vector>

// An operation whose output changes over its input area widened by `spread`
// document units on every side (a blur, say); it counts how often it is asked.
class SpreadingOperation : public KivOperationClass<SpreadingOperation> {
public:
    CGRect destRectFromRect(CGRect rect) const override {
        ++destRectCalls;
        return CGRectInset(rect, -spread, -spread);
    }
    double spread = 0;
    mutable int destRectCalls = 0;
};

// A mipmap buffer over the rectangle with levels 1 to `levels`, its tiles made.
inline std::shared_ptr<KivMipmapBuffer> mipmapBufferOver(CGRect rect, int levels = 4) {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setRectInDocumentSpace(rect);
    buffer->prepareMipmapsFromLevel(1, levels);
    for (int level = 1; level <= levels; ++level) buffer->bufferInLevel(level)->updateTileDataIfNecessary();
    return buffer;
}

inline std::shared_ptr<KivNode3> nodeWith(std::shared_ptr<KivOperation2> operation, const QString& name) {
    auto node = KivNode3::createNode();
    node->setOperation(std::move(operation));
    node->setName(name);
    return node;
}

// A layer's content node with its chain of four mipmap nodes sharing one buffer,
// the way the document model builds them.
struct Layer {
    std::shared_ptr<KivNode3> content;
    std::vector<std::shared_ptr<KivNode3>> chain;  // levels 1 to 4

    Layer(std::shared_ptr<KivOperation2> contentOperation, std::shared_ptr<KivMipmapBuffer> buffer,
          std::vector<std::shared_ptr<KivOperation2>> mipmapOperations = {}) {
        content = nodeWith(std::move(contentOperation), QStringLiteral("Content"));
        content->setMipmapBuffer(buffer);
        auto below = content;
        for (int level = 1; level <= 4; ++level) {
            auto operation = mipmapOperations.size() >= static_cast<size_t>(level)
                                 ? mipmapOperations[static_cast<size_t>(level - 1)]
                                 : std::static_pointer_cast<KivOperation2>(KivMipmapOperation::createOperation());
            operation->setParameter(level, KivParameterKey::level);
            auto node = nodeWith(operation, QStringLiteral("Mipmap %1").arg(level));
            node->setMipmapBuffer(buffer);
            node->setGraphMipmapLevel(level);
            below->connectToParentNode(node);
            chain.push_back(node);
            below = node;
        }
    }
    ~Layer() {
        for (const auto& node : chain) node->cleanup();
        content->cleanup();
    }
};

// The document as the graph's processing sees it: a display node and a level.
class TestImage : public KivGraphImage {
public:
    void updateGraphIfNecessary() override { ++updates; }
    std::shared_ptr<KivNode3> displayNode() const override { return display; }
    int32_t mipmapLevel() const override { return level; }

    std::shared_ptr<KivNode3> display;
    int32_t level = 1;
    int updates = 0;
};
