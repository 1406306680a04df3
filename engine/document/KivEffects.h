#pragma once

#include <QVariantMap>

#include <functional>
#include <memory>

class KivFillEffect;
struct KivPerspectiveTransform;
class KivMerger;
class KivNode3;

// The layer-effects set of one layer: its fill effect (blend mode and fill
// opacity) and whatever further effects it holds. It builds the part of the
// graph that composites the layer's content, with its blend mode and effects,
// onto the background the layer hands it, and offers that as its output nodes.
//
// Every layer gets a KivEffectSet unless a maker is installed with setFactory()
// (benchmarks install the fill-only KivBasicEffects to compare against).
class KivEffects {
public:
    using Factory = std::function<std::shared_ptr<KivEffects>(const QVariantMap* dictionary,
                                                              const std::shared_ptr<KivMerger>& merger)>;

    virtual ~KivEffects() = default;

    // A new empty set of the layer (blending normal).
    static std::shared_ptr<KivEffects> initWithMerger(const std::shared_ptr<KivMerger>& merger);
    // The set described by a layer dictionary's "effects" part.
    static std::shared_ptr<KivEffects> initWithDictionary(const QVariantMap& dictionary,
                                                          const std::shared_ptr<KivMerger>& merger);
    // Installs the maker of sets; none restores the effect sets.
    static void setFactory(Factory factory);

    // An independent copy; its layer link is set by the caller.
    virtual std::shared_ptr<KivEffects> copyEffects() const = 0;
    virtual std::shared_ptr<KivMerger> merger() const = 0;
    virtual void setMerger(const std::weak_ptr<KivMerger>& merger) = 0;
    // The "effects" part of the layer dictionary (never empty of its fill
    // effect).
    virtual QVariantMap dictionaryValue() const = 0;
    virtual void cleanup() = 0;

    virtual std::shared_ptr<KivFillEffect> fillEffect() const = 0;
    // The fill effect's blend mode (1 normal … 28 pass-through).
    int blending() const;
    virtual bool isAnyEffectEnabled() const = 0;
    // Whether an effect besides the fill is drawn (switched on, with the
    // layer's effects on); none for sets holding only the fill.
    virtual bool isAnyOtherEffectEnabled() const { return false; }
    // Effects laid out on the layer's bounds (a gradient overlay) are laid out
    // again and refreshed; nothing for sets without such effects.
    virtual void invalidateBoundsDependantEffects() {}
    // A resize or transform of the layer by its group reaches the effects'
    // sizes and directions; nothing for sets without such values.
    virtual void resizeWithScale(double sx, double sy) { (void)sx, (void)sy; }
    virtual void transformWithPerspectiveTransform(const KivPerspectiveTransform& transform) { (void)transform; }

    // Builds and connects the effects graph from the layer's background, group
    // background, content and mask nodes; undone by disconnectNodes().
    virtual void connectNodes() = 0;
    virtual void disconnectNodes() = 0;
    // The layer composited onto its background; none when not built.
    virtual std::shared_ptr<KivNode3> outputNode() const = 0;
    virtual std::shared_ptr<KivNode3> groupOutputNode() const = 0;
    // Pushes changed effect values into their operations.
    virtual void updateParametersIfNecessary() = 0;

    // Every effect value, and the way back.
    virtual QVariantMap propertiesValuesDictionary() const = 0;
    virtual void updatePropertiesValuesWithDict(const QVariantMap& values) = 0;

private:
    static Factory& factory();
};
