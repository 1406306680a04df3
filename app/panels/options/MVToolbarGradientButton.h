#pragma once

#include "app/panels/options/MVToolbarPresetButton.h"

// Shows the gradient of the slot as its thumbnail over a light checkerboard
// and opens the gradient editor on it; an empty slot stays empty. A change of
// a gradient or a tool refreshes it, and so does a change of a colour that is
// a stop of the gradient shown.
class MVToolbarGradientButton : public MVToolbarPresetButton {
public:
    explicit MVToolbarGradientButton(QWidget* parent = nullptr);
    void updateGradient() { updateItem(); }
    // The gradient editor's delegate callbacks.
    void gradientObjectChanged(const std::shared_ptr<KivPresetItem>& gradient) { storeItem(gradient); }
    void gradientPropertyChanged() { updateItem(); }

protected:
    void showItem(const std::shared_ptr<KivPresetItem>& item) override;
    bool shouldUpdateForChange(const QVariantMap& change) const override;
    QString editorKind() const override { return QStringLiteral("gradient"); }
};
