#pragma once

#include "engine/document/KivEffects.h"

#include <memory>

class KivOperation2;

// The effects set every layer has until the layer-effects area installs
// its own: the fill effect alone. Its graph masks the layer's content with the
// layer's masks, scales it by the fill opacity and composites it onto the
// background in the layer's blend mode (dissolve is left to the merge node).
class KivBasicEffects : public KivEffects, public std::enable_shared_from_this<KivBasicEffects> {
public:
    static std::shared_ptr<KivBasicEffects> initWithMerger(const std::shared_ptr<KivMerger>& merger);
    // The composite of the given fill effect, which reports its changes here.
    static std::shared_ptr<KivBasicEffects> initWithFill(std::shared_ptr<KivFillEffect> fill,
                                                         const std::shared_ptr<KivMerger>& merger);
    static std::shared_ptr<KivBasicEffects> initWithDictionary(const QVariantMap& dictionary,
                                                               const std::shared_ptr<KivMerger>& merger);
    ~KivBasicEffects() override;

    std::shared_ptr<KivEffects> copyEffects() const override;
    std::shared_ptr<KivMerger> merger() const override { return merger_.lock(); }
    void setMerger(const std::weak_ptr<KivMerger>& merger) override { merger_ = merger; }
    QVariantMap dictionaryValue() const override;
    void cleanup() override;

    std::shared_ptr<KivFillEffect> fillEffect() const override { return fill_; }
    bool isAnyEffectEnabled() const override { return false; }

    void connectNodes() override;
    void disconnectNodes() override;
    std::shared_ptr<KivNode3> outputNode() const override {
        if (passBuilt_) return passMerge_;
        return output_ ? output_.node : nullptr;
    }
    std::shared_ptr<KivNode3> groupOutputNode() const override { return groupOutput_ ? groupOutput_.node : nullptr; }
    void updateParametersIfNecessary() override;

    QVariantMap propertiesValuesDictionary() const override;
    void updatePropertiesValuesWithDict(const QVariantMap& values) override;

    // Follows a change of a fill value: invalidation, refresh, the undo step,
    // or the spread of a blend mode over the selected layers.
    void fillChanged(const QString& key);

private:
    // One composite of the content onto a background: the node, kept across
    // reconnections, and whether it is connected now.
    struct Output {
        std::shared_ptr<KivNode3> node;
        bool built = false;
        explicit operator bool() const { return built; }
    };

    // Hands a change of the key over to the document when other layers are
    // selected too; false when the change stays this layer's own.
    bool spreadOverSelectedLayers(const KivMerger& layer, const QString& key);
    // A pass-through group is its topmost child composited in place: that
    // child's effects output (its content in its mode, with its effects) over
    // the chain of the group's lower children on the real backdrop, merged at
    // the child's opacity.
    void connectPassThrough(const std::shared_ptr<KivMerger>& top);
    void updatePassThroughParameters();
    void buildOutput(Output& output, const std::shared_ptr<KivNode3>& background,
                     const std::shared_ptr<KivNode3>& content, const QString& suffix);
    void updateOutputOperation(Output& output, bool hasBackground);

    std::weak_ptr<KivMerger> merger_;
    std::shared_ptr<KivFillEffect> fill_;
    std::shared_ptr<KivNode3> maskNode_;
    Output output_;
    Output groupOutput_;
    std::shared_ptr<KivNode3> passMerge_;
    std::weak_ptr<KivMerger> passTop_;
    bool passBuilt_ = false;
    float passOpacity_ = -1;
    bool outputHasBackground_ = false;
    bool groupOutputHasBackground_ = false;
    bool parametersAreInvalid_ = true;
};
