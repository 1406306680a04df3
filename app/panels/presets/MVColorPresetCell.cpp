/*
 * Shows one named colour of a property set as a swatch in a table row and opens an editor screen
 * on it. The row keeps only the set and the name, and looks the object up again at each refresh,
 * so the set stays the one source of what is shown. While the screen is open the row is its
 * delegate: a replaced colour object is first written into the set under the name and then drawn,
 * while a changed property only needs the drawing.
 */
#include "app/panels/presets/MVColorPresetCell.h"

#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"

#include <QLabel>
#include <QPixmap>

MVColorPresetCell::MVColorPresetCell(const QString& title, QWidget* parent) : MVTableViewCell(parent) {
    swatch_ = new QLabel(contentView());
    swatch_->setObjectName(QStringLiteral("colorSwatch"));
    swatch_->resize(SwatchSide, SwatchSide);
    textLabel()->setText(title);
}

MVColorPresetCell::~MVColorPresetCell() {
    // The screen may outlive the row and would then call a dead delegate; the QPointer is null if
    // the screen went first.
    if (root_) root_->setDelegate(nullptr);
}

void MVColorPresetCell::setObject(const std::shared_ptr<KivProperties>& properties, const QString& objectName) {
    properties_ = properties;
    objectName_ = objectName;
    updateDetails();
}

std::shared_ptr<KivColorPresetItem> MVColorPresetCell::colorItem() const {
    // Null without a set, or when the name holds something other than a colour.
    return properties_ ? std::dynamic_pointer_cast<KivColorPresetItem>(properties_->objectNamed(objectName_)) : nullptr;
}

void MVColorPresetCell::updateDetails() { updateDetailsFromItem(colorItem()); }

void MVColorPresetCell::updateDetailsFromItem(const std::shared_ptr<KivColorPresetItem>& color) {
    // Without a colour the swatch keeps its last picture.
    if (!color) return;
    color->setThumbnailSize(CGSizeMake(SwatchSide, SwatchSide));
    swatch_->setPixmap(QPixmap::fromImage(color->thumbnail()));
}

void MVColorPresetCell::setEnabled(bool enabled) {
    // Not drawn while disabled: the row fades by an effect of its own, which does not nest.
    swatch_->setVisible(enabled);
    MVTableViewCell::setEnabled(enabled);
}

void MVColorPresetCell::selectionAction(MVNavigationController* navigationController) {
    showColorEditor(opensOnStack_ ? navigationController : nullptr);
}

void MVColorPresetCell::showColorEditor(MVNavigationController* stack) {
    const auto colour = colorItem();
    MVAppController* app = MVAppController::sharedInstance();
    if (!colour || (!app && !stack)) return;
    // The earlier screen lives on until the event loop deletes it, so it is cut off first and can
    // no longer change this row.
    if (root_) {
        root_->setDelegate(nullptr);
        root_->deleteLater();
    }
    // A screen of its own each time, on the row's very colour.
    root_ = new MVColorEditorRootController;
    root_->setStandalone(false);
    root_->setColor(colour);
    root_->setDelegate(this);
    if (stack)
        stack->pushViewController(root_, true);
    else
        app->presentPanel(root_, swatch_);
}

void MVColorPresetCell::colorEditorChanged(const std::shared_ptr<KivColorPresetItem>& color) {
    colorObjectChanged(color);
}

void MVColorPresetCell::colorEditorDidClose() {}

void MVColorPresetCell::colorObjectChanged(const std::shared_ptr<KivColorPresetItem>& color) {
    if (properties_ && color) properties_->setObject(color, objectName_);
    updateDetails();
}

void MVColorPresetCell::colorPropertyChanged(const std::shared_ptr<KivColorPresetItem>&) { updateDetails(); }

void MVColorPresetCell::layoutContent(const QSize& size) {
    MVTableViewCell::layoutContent(size);
    // With a row 50 high the swatch sits at (50 - 42) / 2 = 4 from the top, and 70 - 42 = 28 stay
    // free at its right.
    if (swatch_) swatch_->move(size.width() - 70, (static_cast<int>(cellHeight()) - SwatchSide) / 2);
}
