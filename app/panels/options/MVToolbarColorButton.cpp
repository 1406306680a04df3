/*
 * Paints the slot's colour as a plain swatch, puts black into a slot that holds no colour, and
 * sends clicks to the shell's colour editor instead of the base's preset editor.
 */
#include "app/panels/options/MVToolbarColorButton.h"

#include "app/shell/MVAppController.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivTool.h"

#include <QPixmap>

MVToolbarColorButton::MVToolbarColorButton(QWidget* parent) : MVToolbarPresetButton(parent) {
    setObjectName(QStringLiteral("MVToolbarColorButton"));
    setToolTip(QStringLiteral("Color"));
}

void MVToolbarColorButton::colorObjectChanged(const std::shared_ptr<KivColorPresetItem>& color) { storeItem(color); }

void MVToolbarColorButton::showItem(const std::shared_ptr<KivPresetItem>& item) {
    auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(item);
    // An item of another class also fails the cast and is replaced by black.
    if (!colour) {
        colour = KivColorPresetItem::blackColor();
        properties()->setObject(colour, objectName());
    }
    const Color value = colour->color();
    QPixmap swatch(SwatchSide, SwatchSide);
    swatch.fill(QColor::fromRgbF(float(value.red()), float(value.green()), float(value.blue()), float(value.alpha())));
    // QIcon does not scale a pixmap up: on a 36 pixel button the 30 pixel swatch leaves 3 pixels
    // free on each side.
    setIconSize(size());
    setIcon(QIcon(swatch));
}

bool MVToolbarColorButton::shouldUpdateForChange(const QVariantMap& change) const {
    // The tool need not be the one bound here; an update just reads the button's own slot again.
    return change.value(QStringLiteral("change")).toInt() == KivPresetItem::ObjectChange &&
           std::dynamic_pointer_cast<KivTool>(changedItem(change)) &&
           change.value(QStringLiteral("key")).toString() == QStringLiteral("color");
}

void MVToolbarColorButton::openEditor(const std::shared_ptr<KivPresetItem>& item) {
    if (MVAppController* app = MVAppController::sharedInstance()) app->showColorsController(item);
}
