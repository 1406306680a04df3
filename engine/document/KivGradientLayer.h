#pragma once

#include "engine/document/KivGeneratorMerger.h"

class KivGradientPresetItemInterface;

// A gradient fill layer: a gradient operation draws its content from a private
// copy of a gradient preset item, at the layer's "angle".
class KivGradientLayer : public KivGeneratorMerger {
public:
    static std::shared_ptr<KivGradientLayer> initWithImage(
        const std::shared_ptr<KivMergerImage>& image, const std::shared_ptr<KivGradientPresetItemInterface>& gradientItem);

    NodePtr contentNode() const override { return gradientNode_; }
    const NodePtr& gradientNode() const { return gradientNode_; }
    const std::shared_ptr<KivGradientPresetItemInterface>& gradientItem() const { return gradientItem_; }
    bool cleanedUp() const { return cleanedUp_; }
    // The angle, the item's colour strip and the document's size reach the operation.
    void updateOperationsParameters() override;
    // Cleans the item once, then the rest.
    void cleanup() override;

protected:
    // The base properties, then "angle".
    void buildProperties() override;
    MergerPtr instantiate() const override { return std::make_shared<KivGradientLayer>(); }

private:
    NodePtr gradientNode_;
    std::shared_ptr<KivGradientPresetItemInterface> gradientItem_;
    bool cleanedUp_ = false;
};
