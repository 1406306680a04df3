#pragma once

#include "engine/properties/KivPresetContainer.h"

// The library of layer-effect sets. The document copies and pastes effect sets
// through its clipboard and keeps the default set in its default item, both in
// memory only. It imports nothing, and the preset manager never creates it at
// start nor saves it. Its item class is the effect set, found by name
// ("KivEffects") in the class registry; the base item class until then.
class KivLayerEffectsPresetContainer : public KivPresetContainer {
public:
    QString name() const override { return QStringLiteral("Layer Effects"); }
    QString folderName() const override { return QStringLiteral("Layer Effects"); }
    KivPresetContainerType type() const override { return Library; }
    const KivPresetItemClass& itemClass() const override;
    std::shared_ptr<KivPresetGroup> groupWithURL(const QUrl& url) const override;
    std::shared_ptr<KivPresetGroup> emptyGroupWithURL(const QUrl& url) const override;
    QString fileExtension() const override { return QStringLiteral("morvessan_effects"); }
    // Writes a group with no items.
    void createDefaultGroupAtURL(const QUrl& url) override;
};
