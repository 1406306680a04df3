#pragma once

#include "engine/document/KivEffect.h"

#include <QVariantMap>

#include <functional>
#include <memory>

// The fill effect of a layer: its blend mode ("blending": 1 normal … 27 on a
// layer, 28 pass-through on a group) and its fill opacity ("opacity", 0 to 1),
// which scales the content but not the layer's other effects. It is always on
// and draws nothing of its own: its blend operations composite the content.
// Its owner is told of every change and decides what follows (a change spread
// over the selected layers, the undo step).
class KivFillEffect : public KivEffect {
public:
    using ChangeHandler = std::function<void(const QString& key)>;

    static std::shared_ptr<KivFillEffect> fillEffect();
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    void setChangeHandler(ChangeHandler handler) { changeHandler_ = std::move(handler); }

    // Takes the values of a stored fill: its "properties", or the keys
    // "blending" and "opacity" of the flat form older documents hold; quietly.
    void updateFromDictionary(const QVariantMap& dictionary);

    bool contentNodeNeeded() const override { return false; }
    bool finalizeNodeNeeded() const override { return false; }
    bool isEffectEnabled() const override { return true; }
    // Layers take blend modes 1 to 27, groups also 28 (pass-through); the value
    // is clamped to the range quietly. New groups stay normal (1), as before.
    void updateBlendingProperty() override;
    // The fill opacity the graph draws: 1 while the layer's effects are off.
    float fill() const;

    void propertyChanged(const std::optional<QString>& key) override;

protected:
    friend class KivPresetItem;
    KivFillEffect() = default;
    void updateOperationsParameters() override;
    QString effectName() const override { return QStringLiteral("Fill"); }

private:
    ChangeHandler changeHandler_;
};
