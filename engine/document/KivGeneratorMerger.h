#pragma once

#include "engine/document/KivMerger.h"

// The base of fill layers whose content an operation generates: a content
// node without a buffer of pixels of its own.
class KivGeneratorMerger : public KivMerger {
public:
    bool hasEffects() const override { return false; }
    // The node that generates the content; none until a kind makes one.
    virtual NodePtr contentNode() const { return nullptr; }
    // Names the content node "<name> Content" too.
    void setName(const QString& name) override;
    // The effects' output for kinds with effects, else the content itself.
    NodePtr mergeInputNode2() override;
    NodePtr realContentNode() override { return contentNode(); }

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivGeneratorMerger>(); }
};
