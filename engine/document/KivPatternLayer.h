#pragma once

#include "engine/document/KivContentMerger.h"

class KivPatternPresetItemInterface;

// A pattern fill layer: a pattern operation repeats a private copy of a pattern
// preset item over the document at the layer's "scale".
class KivPatternLayer : public KivContentMerger {
public:
    static std::shared_ptr<KivPatternLayer> initWithImage(
        const std::shared_ptr<KivMergerImage>& image, const std::shared_ptr<KivPatternPresetItemInterface>& patternItem);

    bool hasEffects() const override { return true; }
    NodePtr contentNode() override { return patternNode_; }
    const NodePtr& patternNode() const { return patternNode_; }
    const std::shared_ptr<KivPatternPresetItemInterface>& patternItem() const { return patternItem_; }
    bool cleanedUp() const { return cleanedUp_; }
    // Names the pattern node "<name> Pattern Content" too.
    void setName(const QString& name) override;
    // The item's tile for the scale reaches the operation, the scale taken
    // relative to the scale the tile was made at.
    void updateOperationsParameters() override;
    // Cleans the node's buffer and the item once, then the rest.
    void cleanup() override;
    QString description() const override;

protected:
    // The content layer's properties, then "scale".
    void buildProperties() override;
    MergerPtr instantiate() const override { return std::make_shared<KivPatternLayer>(); }

private:
    NodePtr patternNode_;
    std::shared_ptr<KivPatternPresetItemInterface> patternItem_;
    bool cleanedUp_ = false;
};
