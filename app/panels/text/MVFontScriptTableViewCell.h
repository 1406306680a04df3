#pragma once

#include "app/controls/MVTableViewCell.h"

#include <memory>

class KivProperties;
class MVFontToggleButton;

// A table row with the superscript and subscript toggles of the text tool.
// Both write "textSuperscript": 1 superscript, -1 subscript, 0 neither, so at
// most one is on. The row reads the value once, when it is made.
class MVFontScriptTableViewCell : public MVTableViewCell {
public:
    explicit MVFontScriptTableViewCell(const std::shared_ptr<KivProperties>& properties, QWidget* parent = nullptr);

    MVFontToggleButton* superscriptButton() const { return superscriptButton_; }
    MVFontToggleButton* subscriptButton() const { return subscriptButton_; }

    void superscriptButtonAction();
    void subscriptButtonAction();
    void updateSelectedButtons();

protected:
    void layoutContent(const QSize& size) override;

private:
    void write(int value);

    MVFontToggleButton* superscriptButton_ = nullptr;
    MVFontToggleButton* subscriptButton_ = nullptr;
    QString superscriptPropertyName_;
    std::shared_ptr<KivProperties> properties_;
};
