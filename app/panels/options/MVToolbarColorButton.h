#pragma once

#include "app/panels/options/MVToolbarPresetButton.h"

class KivColorPresetItem;

// Shows the colour of the slot as a 30 × 30 swatch and opens the colour
// editor on it. An empty slot gets black. Only a tool's "color" slot being
// replaced refreshes it; property changes do not.
class MVToolbarColorButton : public MVToolbarPresetButton {
public:
    static constexpr int SwatchSide = 30;

    explicit MVToolbarColorButton(QWidget* parent = nullptr);
    void updateColor() { updateItem(); }
    // The colour editor's delegate callbacks.
    void colorObjectChanged(const std::shared_ptr<KivColorPresetItem>& color);
    void colorPropertyChanged() { updateItem(); }

protected:
    void showItem(const std::shared_ptr<KivPresetItem>& item) override;
    bool shouldUpdateForChange(const QVariantMap& change) const override;
    void openEditor(const std::shared_ptr<KivPresetItem>& item) override;
};
