#pragma once

#include "app/panels/options/MVToolbarPresetButton.h"

// Shows the pattern of the slot as its thumbnail over a light checkerboard
// and opens the pattern editor on it; an empty slot stays empty. A change of
// a brush, a pattern, a tip or a tool refreshes it.
class MVToolbarPatternButton : public MVToolbarPresetButton {
public:
    explicit MVToolbarPatternButton(QWidget* parent = nullptr);
    void updatePattern() { updateItem(); }
    // The pattern editor's delegate callback.
    void imageObjectChanged(const std::shared_ptr<KivPresetItem>& pattern) { storeItem(pattern); }

protected:
    void showItem(const std::shared_ptr<KivPresetItem>& item) override { showThumbnail(item); }
    bool shouldUpdateForChange(const QVariantMap& change) const override;
    QString editorKind() const override { return QStringLiteral("pattern"); }
};
