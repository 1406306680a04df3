#pragma once

#include "engine/document/KivEffect.h"

class KivPatternPresetItemInterface;

// The layer's shape painted with a repeating pattern anchored to the document
// (moving the layer slides it under the pattern), at "scale" (0.01–10). The
// pattern comes from a pattern item; a stored "pattern" entry is read through
// the pattern item class when the presets have registered it, and kept as read
// otherwise. An overlay without a pattern is given the pattern library's
// default one when it is first switched on, drawn or saved (a layer that never
// uses the overlay loads no picture); without a pattern library the overlay
// draws nothing.
class KivPatternOverlayEffect : public KivEffect {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    bool contentNodeNeeded() const override { return false; }

    QVariantMap dictionaryValue() override;
    void readDictionary(const QVariantMap& dictionary) override;
    std::shared_ptr<Copying> copy() const override;
    void cleanup() override;

    // The pattern; none until the overlay is first switched on.
    const std::shared_ptr<KivPatternPresetItemInterface>& patternItem() const { return patternItem_; }
    void setPatternItem(std::shared_ptr<KivPatternPresetItemInterface> item);

    void resizeWithScale(double sx, double sy) override;
    void propertyChanged(const std::optional<QString>& key) override;

protected:
    friend class KivPresetItem;
    KivPatternOverlayEffect() = default;
    QString effectName() const override { return QStringLiteral("Pattern Overlay"); }
    void buildProperties() override;
    void updateOperations() override;
    void updateOperationsParameters() override;
    bool drawsWithItem(const KivPresetItem& item) const override;

private:
    // The pattern, first given the default one when it has none.
    const std::shared_ptr<KivPatternPresetItemInterface>& madePatternItem();

    std::shared_ptr<KivPatternPresetItemInterface> patternItem_;
    QVariantMap storedPattern_;
};
