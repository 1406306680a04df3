#pragma once

#include "engine/properties/KivActionTarget.h"
#include "engine/properties/KivPresetItem.h"

#include "platform/Color.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class KivColorPresetItem;
class KivEffectSet;
class KivMerger;
class KivMergerImage;
class KivNode3;
class KivObserver;
class KivOperation2;
class KivParameterValue;
class Notification;

// One layer effect of a layer's effect set: its common values ("enabled",
// "blending", "opacity"), the graph nodes through which the set wires it, the
// two blend operations that composite its result onto what lies below, its
// stored form, and the handling of a change of any of its values (graph and
// parameter invalidation, canvas refresh, undo, notifications). Subclasses say
// what the effect draws through the hooks below.
//
// An effect belongs to one set (held weakly) and reaches its layer and
// document through it; without a set every query that needs them answers no.
class KivEffect : public KivPresetItem, public KivActionTarget {
public:
    // The action of the property set that puts every value back ("resetProperties").
    static const QString ResetAction;

    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    qint64 type() const override { return 1; }
    QString description() const override;

    // The effect of the class with its defaults, read from its stored form, and
    // linked to the set.
    void setEffects(const std::shared_ptr<KivEffectSet>& effects);
    std::shared_ptr<KivEffectSet> effects() const { return effects_.lock(); }
    std::shared_ptr<KivMerger> merger() const;
    std::shared_ptr<KivMergerImage> image() const;

    // {"used", "properties", "name"}; the item entries are the subclasses'.
    QVariantMap dictionaryValue() override;
    void readDictionary(const QVariantMap& dictionary) override;
    std::shared_ptr<Copying> copy() const override;
    void cleanup() override;

    // Hooks: what the effect needs.
    virtual bool needsColor() const { return false; }
    virtual bool needsColor2() const { return false; }
    virtual bool contentNodeNeeded() const { return true; }
    virtual bool finalizeNodeNeeded() const { return true; }
    // Called when the effect is linked to a set (the fill adapts its blend modes).
    virtual void updateBlendingProperty() {}

    // On while the effect is switched on and the layer's effects are on.
    virtual bool isEffectEnabled() const;
    void setEffectEnabled(bool enabled);
    bool wasEnabled() const { return wasEnabled_; }
    void setWasEnabled(bool used) { wasEnabled_ = used; }
    // Switches the effect off (a recorded change) and forgets that it was used.
    void clear();
    // Every value back to its default, keeping the on/off state.
    void resetProperties();
    // The set's actions: ResetAction.
    void performAction(const QString& actionName) override;

    // Nodes, each made on first access and named after the effect.
    const std::shared_ptr<KivNode3>& contentNode();
    const std::shared_ptr<KivNode3>& finalizeNode();
    const std::shared_ptr<KivNode3>& blendAndMergeNode();
    const std::shared_ptr<KivNode3>& groupBlendAndMergeNode();
    const std::shared_ptr<KivNode3>& blendNode();
    bool hasBlendAndMergeNode() const { return blendAndMergeNode_ != nullptr; }
    // Disconnects the nodes that exist.
    void disconnect();
    // Keeps the content node's output cached over the whole document while the
    // effect is enabled and draws from a content node; drops it otherwise.
    void updateContentMipmapBuffer();

    // The blend operations: normal for one input, the effect's blend mode for two.
    const std::shared_ptr<KivOperation2>& blendOperationForSingleInput();
    const std::shared_ptr<KivOperation2>& blendOperationForDoubleInput();
    void forceOpaqueTop(bool flag);
    void setBlendResultMode(int mode);

    void invalidateParameters() { parametersAreInvalid_ = true; }
    void invalidateOperations() { operationsAreInvalid_ = true; }
    // Recreates invalid operations and writes invalid parameters.
    void updateParametersIfNecessary();

    // Geometry changes of the layer; the base keeps the content buffer in step.
    virtual void resizeWithScale(double sx, double sy);
    virtual void transformWithLinearPart(double m00, double m10, double m01, double m11);

    void propertyChanged(const std::optional<QString>& key) override;

    // The effect's colour items (the first: shadow, glow, overlay, stroke or
    // highlight colour; the second: the bevel's shadows), kept for the effects
    // that need them and stored as "color" and "color2" in the colour item's
    // form. An effect that needs one and has none is given pure green (first)
    // or black (second) when asked. Setting another item redraws the layer; so
    // does an edit of the item itself.
    const std::shared_ptr<KivColorPresetItem>& colorItem();
    const std::shared_ptr<KivColorPresetItem>& colorItem2();
    void setColorItem(std::shared_ptr<KivColorPresetItem> item);
    void setColorItem2(std::shared_ptr<KivColorPresetItem> item);
    // The items a reset of the values gives back (copies of them).
    const std::shared_ptr<KivColorPresetItem>& defaultColorItem() const { return defaultColorItem_; }
    const std::shared_ptr<KivColorPresetItem>& defaultColorItem2() const { return defaultColorItem2_; }
    // The items' colours (the colour an absent item would be made with), and a
    // new item of the colour unless the colour is already that.
    Color color() const;
    Color color2() const;
    void setColor(const Color& color);
    void setColor2(const Color& color);
    // After a change of an item: new parameters, a redraw and the item's notice.
    void colorChanged(const QString& name);

    // The shadows' and bevel's light angle turned with the layer: the direction
    // (−cos a, −sin a) through the linear part, read back as an angle in [−π, π).
    static double turnedAngle(double angle, double m00, double m10, double m01, double m11);

protected:
    friend class KivPresetItem;
    KivEffect() = default;
    void commonInit() override;
    void buildProperties() override;
    // Hooks: new operations for the content and finalize nodes, and their values.
    virtual void updateOperations() {}
    virtual void updateOperationsParameters();
    // Sets the colour items and the items a reset gives back (subclasses, while building their values).
    void setDefaultColor(const Color& color);
    void setDefaultColor2(const Color& color);
    // Hook: whether a change of the preset item changes what the effect draws;
    // base: it is one of the colour items.
    virtual bool drawsWithItem(const KivPresetItem& item) const;
    // Invalidates what the change of the key affects and refreshes the canvas.
    void invalidateAndRefreshAfterPropertyChange(const std::optional<QString>& key);
    // The name the nodes carry ("Fill", "Drop Shadow" ...).
    virtual QString effectName() const { return name(); }

    // Property makers for the subclasses' own values.
    void addPixelProperty(const QString& key, const QString& title, float minimum, float maximum, float value);
    void addPercentProperty(const QString& key, const QString& title, float minimum, float maximum, float value);
    // An angle in radians shown in degrees; the default is put on the shown grid.
    void addAngleProperty(const QString& key, float value);
    // A switch or a choice from a short list (a step of 0.01, shown as it is).
    void addChoiceProperty(const QString& key, const QString& title, float minimum, float maximum, float value);
    // A choice whose rows are the named option list of the preset manager ("strokePositionsContainer" ...).
    void addOptionListProperty(const QString& key, const QString& title, float minimum, float maximum, float value,
                               const QString& list);
    // Sets the opacity and its default (shadows and glows start at half).
    void setDefaultOpacity(float opacity);
    // Scales a length value through the property (rounded to its shown unit, clamped).
    void scaleProperty(const QString& key, double scale);
    // Turns an angle value with the layer (turnedAngle), through the property.
    void turnAngleProperty(const QString& key, double m00, double m10, double m01, double m11);
    // Sets a named value on the operation of the node, when it has one.
    static void setParameter(const std::shared_ptr<KivNode3>& node, const QString& name, const KivParameterValue& value);

private:
    const std::shared_ptr<KivNode3>& namedNode(std::shared_ptr<KivNode3>& slot, const QString& format);

    void presetItemChanged(const Notification& notification);

    std::weak_ptr<KivEffectSet> effects_;
    std::shared_ptr<KivColorPresetItem> colorItem_;
    std::shared_ptr<KivColorPresetItem> colorItem2_;
    std::shared_ptr<KivColorPresetItem> defaultColorItem_;
    std::shared_ptr<KivColorPresetItem> defaultColorItem2_;
    std::shared_ptr<KivObserver> presetItemObserver_;
    bool parametersAreInvalid_ = true;
    bool operationsAreInvalid_ = true;
    bool wasEnabled_ = false;
    std::shared_ptr<KivNode3> contentNode_;
    std::shared_ptr<KivNode3> finalizeNode_;
    std::shared_ptr<KivNode3> blendAndMergeNode_;
    std::shared_ptr<KivNode3> groupBlendAndMergeNode_;
    std::shared_ptr<KivNode3> blendNode_;
    std::shared_ptr<KivOperation2> blendOperationForSingleInput_;
    std::shared_ptr<KivOperation2> blendOperationForDoubleInput_;
};
