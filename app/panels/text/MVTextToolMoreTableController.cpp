/*
 * Fills the text section of the tool's more page and keeps its style row in step with the font.
 * Construction only reserves the section; the rows come with configure(), since they are built
 * from the tool's properties. After that a preset change notification reaches toolChanged, which
 * passes a new family or typeface on to the style row.
 */
#include "app/panels/text/MVTextToolMoreTableController.h"

#include "app/panels/text/MVFontStyleView.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivTextTool.h"
#include "foundation/KivObserver.h"
#include "platform/NotificationCenter.h"

MVTextToolMoreTableController::MVTextToolMoreTableController(QWidget* parent) : MVToolMoreTableController(parent) {
    setObjectName(QStringLiteral("textToolMorePage"));
    textSection_ = addSection(QStringLiteral("Text"));
}

MVTextToolMoreTableController::~MVTextToolMoreTableController() = default;

std::vector<int> MVTextToolMoreTableController::hiddenSections() const {
    // The opacity, brush and symmetry rows are no settings of text.
    return {ToolSection, BrushSection, SymmetrySection};
}

void MVTextToolMoreTableController::addTextRows() {
    const auto text = std::dynamic_pointer_cast<KivTextTool>(tool());
    // configure() may run again: an existing font cell means the rows are already in place, and a
    // second pass would add them twice. Without a text tool nothing is built, so a later call can
    // still do it.
    if (fontCell_ || !text) return;
    const std::shared_ptr<KivProperties> properties = text->properties();
    fontCell_ = new MVFontTableViewCell(QStringLiteral("Font"));
    fontCell_->setObjectName(QStringLiteral("fontCell"));
    fontCell_->setPropertyName(KivTextTool::FontFamilyObjectName);
    fontCell_->setProperty2Name(KivTextTool::FontTypefaceObjectName);
    addRow(textSection_, fontCell_);
    // An unset family is handed over as an empty string, here and in toolChanged.
    fontStyleCell_ = new MVFontStyleTableViewCell(properties, text->fontFamily().value_or(QString()));
    fontStyleCell_->setObjectName(QStringLiteral("fontStyleCell"));
    addRow(textSection_, fontStyleCell_);
    fontScriptCell_ = new MVFontScriptTableViewCell(properties);
    fontScriptCell_->setObjectName(QStringLiteral("fontScriptCell"));
    addRow(textSection_, fontScriptCell_);
    lineHeightCell_ = new MVSliderTableViewCell(QStringLiteral("Line Height"));
    lineHeightCell_->setObjectName(QStringLiteral("textLineHeightCell"));
    lineHeightCell_->setPropertyName(KivTextTool::TextLineHeightKey);
    addRow(textSection_, lineHeightCell_);
    kerningCell_ = new MVSliderTableViewCell(QStringLiteral("Kerning"));
    kerningCell_->setObjectName(QStringLiteral("textKerningCell"));
    kerningCell_->setPropertyName(KivTextTool::TextKerningKey);
    addRow(textSection_, kerningCell_);
    // Subscribed last, when the cells that toolChanged works on exist.
    toolObserver_ = KivObserver::observeNotification(KivPresetItem::DidChangeNotification, this,
                                                     &MVTextToolMoreTableController::toolChanged);
}

// The rows go in first, so that the base class's pass finds them in their section.
void MVTextToolMoreTableController::configure() {
    addTextRows();
    MVToolMoreTableController::configure();
}

void MVTextToolMoreTableController::toolChanged(const Notification& notification) {
    const QVariantMap change = notification.object().toMap();
    const QString key = change.value(QStringLiteral("key")).toString();
    const auto text = std::dynamic_pointer_cast<KivTextTool>(tool());
    // The subscription names no sender, so changes of other preset items arrive here too;
    // comparing the pointers drops them.
    if (!text || !fontStyleCell_ || change.value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>() != text)
        return;
    // Bold and italic find their sisters in the family the font row chose, and
    // show the typeface the tool writes with now.
    if (key == KivTextTool::FontFamilyObjectName || key == KivTextTool::FontTypefaceObjectName) {
        // The family is set before the buttons are refreshed, so that their state is worked out
        // with the new family in place.
        MVFontStyleView* style = fontStyleCell_->fontStyleView();
        style->updateFromFontFamily(text->fontFamily().value_or(QString()));
        style->updateSelectedButtons();
    }
}
