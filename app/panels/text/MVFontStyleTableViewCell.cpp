/*
 * Puts a style-toggle view into a table row, binding it once to the text tool's underline,
 * strikethrough and typeface.
 */
#include "app/panels/text/MVFontStyleTableViewCell.h"

#include "app/panels/text/MVFontStyleView.h"
#include "engine/tools/KivTextTool.h"

MVFontStyleTableViewCell::MVFontStyleTableViewCell(const std::shared_ptr<KivProperties>& properties,
                                                   const QString& familyName, QWidget* parent)
    : MVTableViewCell(parent) {
    setSelectionHighlight(false);
    fontStyleView_ = new MVFontStyleView(contentView());
    // The family name is a snapshot; a later change has to be passed to the view's
    // updateFromFontFamily.
    fontStyleView_->configure(KivTextTool::FontUnderlineKey, KivTextTool::FontStrikethroughKey,
                              KivTextTool::FontTypefaceObjectName, familyName, properties);
}

void MVFontStyleTableViewCell::layoutContent(const QSize& size) {
    MVTableViewCell::layoutContent(size);
    // A new size makes the view place its buttons again.
    fontStyleView_->setGeometry(0, 0, size.width(), size.height());
}
