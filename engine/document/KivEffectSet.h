#pragma once

#include "engine/document/KivEffects.h"
#include "engine/properties/KivPresetItem.h"

#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <vector>

class KivBasicEffects;
class KivEffect;

// The layer-effect set every layer, group and adjustment layer carries: the
// ten effect slots under their keys ("fill", "dropShadow", "outerGlow",
// "colorOverlay", "gradientOverlay", "patternOverlay", "innerShadow",
// "innerGlow", "stroke", "bevelEmboss"), their stored form, copies, the
// default set of the layer-effects library, and the graph that composites the
// layer with them. It is a preset item, so a whole set goes to the effects
// clipboard and serves as the library's default; its class is registered as
// "KivEffects".
//
// With the fill alone (or on a pass-through group or an adjustment layer) the
// set composites through the fill-only composite. With further effects on it
// wires the chains: the fill composites the content opaque onto the
// background, the inner effects follow over it and the outer ones over the
// background; the layer's shape cuts the two apart and they are added back
// together. Effect kinds register their classes by key; the slots of kinds
// not registered keep their stored values, so a document read and written
// again loses none.
class KivEffectSet : public KivPresetItem, public KivEffects {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    // Registers the class for the layer-effects library ("KivEffects"); the
    // first set made does it.
    static void registerClass();

    static std::shared_ptr<KivEffectSet> initWithMerger(const std::shared_ptr<KivMerger>& merger);
    static std::shared_ptr<KivEffectSet> initWithDictionary(const QVariantMap& dictionary,
                                                            const std::shared_ptr<KivMerger>& merger);
    ~KivEffectSet() override;

    qint64 type() const override { return 1; }
    // The keys of the ten slots, in the order the set hands its effects out.
    static const QStringList& effectKeys();
    // The class each effect kind registers for its key; the set makes the
    // effects of registered keys and keeps the stored values of the others.
    static void registerEffectClass(const QString& key, const KivPresetItemClass& itemClass);
    static void unregisterEffectClass(const QString& key);
    // The effect of the key, made on first access; none for a key whose class
    // is not registered.
    std::shared_ptr<KivEffect> effectForKey(const QString& key);

    // KivEffects -----------------------------------------------------------------------
    std::shared_ptr<KivEffects> copyEffects() const override;
    std::shared_ptr<Copying> copy() const override;
    std::shared_ptr<KivMerger> merger() const override { return merger_.lock(); }
    void setMerger(const std::weak_ptr<KivMerger>& merger) override;
    void detachFromMerger();
    QVariantMap dictionaryValue() const override;
    QVariantMap dictionaryValue() override { return std::as_const(*this).dictionaryValue(); }
    void readDictionary(const QVariantMap& dictionary) override;
    void cleanup() override;

    std::shared_ptr<KivFillEffect> fillEffect() const override;
    // Any effect but the fill switched on, or a fill opacity below 1.
    bool isAnyEffectEnabled() const override;
    bool isAnyOtherEffectEnabled() const override;
    void invalidateBoundsDependantEffects() override;
    // Whether the effect of the key ever was switched on.
    bool isEffectUsed(const QString& key) const;

    void connectNodes() override;
    void disconnectNodes() override;
    std::shared_ptr<KivNode3> outputNode() const override;
    std::shared_ptr<KivNode3> groupOutputNode() const override;
    void updateParametersIfNecessary() override;
    // Disconnects, last effect first, each effect's blend-and-merge node that
    // nothing reads (a layer that needs no merge node leaves the last of each
    // chain unread).
    void removeUselessMergeNodes();

    QVariantMap propertiesValuesDictionary() const override;
    void updatePropertiesValuesWithDict(const QVariantMap& values) override;

    // Geometry changes of the layer reach the enabled effects; a transform
    // reaches them without its translation.
    void resizeWithScale(double sx, double sy) override;
    void transformWithPerspectiveTransform(const KivPerspectiveTransform& transform) override;
    void transformWithLinearPart(double m00, double m10, double m01, double m11);

    // Whether an enabled effect draws from a content node of its own (a blur,
    // a distance field), the effects that cost more than a blend.
    bool isAnySlowEffectEnabled() const;

    // Whether the library's default set may replace this one: no effect but the
    // fill is or ever was in use.
    bool canUpdateDefaults() const;
    // Replaces the layer's set with a copy of the library's default, keeping
    // this fill and switching the copy's other effects off (no undo step); only
    // while the document records no undo and when canUpdateDefaults().
    void updateDefaults();

protected:
    friend class KivPresetItem;
    KivEffectSet() = default;
    void buildProperties() override {}

private:
    void attachFill(std::shared_ptr<KivFillEffect> fill);
    void attachEffect(const QString& key, std::shared_ptr<KivEffect> effect);
    // The enabled effects of the inner and of the outer chain, in their order.
    // `bevelPosition` keeps the bevel only at that position (0: at any).
    std::vector<std::shared_ptr<KivEffect>> enabledEffects(const QStringList& keys, int bevelPosition = 0) const;
    // Wires one effect from the content onto the backgrounds.
    void rebuildEffect(KivEffect& effect, const std::shared_ptr<KivNode3>& content,
                       const std::shared_ptr<KivNode3>& background, const std::shared_ptr<KivNode3>& groupBackground);
    // The stroke composited over the background (`result`), its band (`ring`)
    // and where the band lies (1 outside, 2 inside, any other value centred).
    struct Stroke {
        std::shared_ptr<KivNode3> result;
        std::shared_ptr<KivNode3> ring;
        int position = 1;
    };
    // The layer's shape cuts the inner result and the outer one apart and adds
    // them back together, the stroke's band in place of what it covers; `group`
    // picks the group chain's nodes.
    std::shared_ptr<KivNode3> buildResult(const std::shared_ptr<KivNode3>& inner, const std::shared_ptr<KivNode3>& outer,
                                          const std::shared_ptr<KivNode3>& shape, const Stroke& stroke, bool group);
    const std::shared_ptr<KivNode3>& setNode(const QString& name);
    static std::map<QString, const KivPresetItemClass*>& effectClasses();
    // The stored entry of an effect kept as it was read, or empty.
    QVariantMap storedEffect(const QString& key) const { return storedEffects_.value(key).toMap(); }

    std::weak_ptr<KivMerger> merger_;
    std::shared_ptr<KivBasicEffects> composite_;
    // {key: stored entry} of the effects the set keeps but does not draw yet.
    QVariantMap storedEffects_;
    std::map<QString, std::shared_ptr<KivEffect>> effects_;
    std::map<QString, std::shared_ptr<KivNode3>> setNodes_;
    // The effect chains are wired (else the fill-only composite is).
    bool chainConnected_ = false;
    std::shared_ptr<KivNode3> output_;
    std::shared_ptr<KivNode3> groupOutput_;
};
