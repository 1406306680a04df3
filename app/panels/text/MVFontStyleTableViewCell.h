#pragma once

#include "app/controls/MVTableViewCell.h"

#include <memory>

class KivProperties;
class MVFontStyleView;

// A table row holding one style-toggle row bound to the text tool's settings.
class MVFontStyleTableViewCell : public MVTableViewCell {
public:
    // `properties` are the text tool's; `familyName` its family at the row's creation.
    MVFontStyleTableViewCell(const std::shared_ptr<KivProperties>& properties, const QString& familyName,
                             QWidget* parent = nullptr);

    MVFontStyleView* fontStyleView() const { return fontStyleView_; }

protected:
    void layoutContent(const QSize& size) override;

private:
    MVFontStyleView* fontStyleView_ = nullptr;
};
