#pragma once

#include "engine/document/KivGroupMerger.h"

// A layer group (type "group"): a layer in the user's sense with its own
// opacity, blend mode and effects, composited as one layer from its children,
// or through them in place when its blend mode is pass-through.
class KivLayersGroup : public KivGroupMerger {
public:
    static std::shared_ptr<KivLayersGroup> initWithImage(const std::shared_ptr<KivMergerImage>& image) {
        return makeWithImage<KivLayersGroup>(image);
    }
    static std::shared_ptr<KivLayersGroup> initWithPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat,
                                                                 const std::shared_ptr<KivMergerImage>& image) {
        return makeWithPSDDictionary<KivLayersGroup>(dictionary, srcFormat, image);
    }

    bool hasEffects() const override { return true; }
    bool isLayersGroupType() const override { return true; }
    QString description() const override { return name() + QStringLiteral(" Layer's Group"); }
    // The topmost connected non-masking child's merge node, or its group merge
    // node in a pass-through group; none when no child is connected.
    NodePtr realContentNode() override;

    bool isExpanded() const;
    void expand();
    void deexpand();

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivLayersGroup>(); }
    void buildProperties() override;
};
