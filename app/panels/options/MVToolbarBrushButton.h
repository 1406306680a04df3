#pragma once

#include "app/panels/options/MVToolbarPresetButton.h"

// Shows the brush of the slot as its tip's thumbnail at the button's size and
// opens the brush editor on it. An empty slot gets the default brush. Any
// change of a brush, a tip or a tool refreshes it.
class MVToolbarBrushButton : public MVToolbarPresetButton {
public:
    explicit MVToolbarBrushButton(QWidget* parent = nullptr);
    void updateBrush() { updateItem(); }

protected:
    void showItem(const std::shared_ptr<KivPresetItem>& item) override;
    bool shouldUpdateForChange(const QVariantMap& change) const override;
    QString editorKind() const override { return QStringLiteral("brush"); }
};
