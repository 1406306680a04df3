/*
 * Paints the gradient of a property set into a row's swatch and opens an editor screen on it. The
 * row's object name is the key: the gradient is read from the set under it, and a gradient
 * reported back by the screen is stored under it again. Row and screen share one gradient object,
 * so a change inside it needs just a redraw.
 */
#include "app/panels/presets/MVGradientPresetCell.h"

#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "app/panels/presets/MVGradientEditorRootController.h"
#include "app/shell/MVAppController.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "foundation/UIColorInterface.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

MVGradientPresetCell::MVGradientPresetCell(QWidget* parent) : MVGenericPresetCell(parent) {
    swatch_ = new QLabel(contentView());
    swatch_->setObjectName(QStringLiteral("gradientSwatch"));
    swatch_->resize(SwatchSide, SwatchSide);
    // The swatch stands for the item; the row's own picture is not shown.
    imageView()->hide();
}

MVGradientPresetCell::~MVGradientPresetCell() {
    // The screen can outlive the row, so it must forget its delegate here. The QPointer is already
    // null when the screen went first.
    if (root_) root_->setDelegate(nullptr);
}

std::shared_ptr<KivGradientPresetItem> MVGradientPresetCell::gradient() const {
    // Null without a property set, without an object of that name, or when the object is of
    // another type.
    return properties() ? std::dynamic_pointer_cast<KivGradientPresetItem>(properties()->objectNamed(objectName()))
                        : nullptr;
}

void MVGradientPresetCell::updateDetailsFromItem(const std::shared_ptr<KivPresetItem>& item) {
    MVGenericPresetCell::updateDetailsFromItem(item);
    const auto gradient = std::dynamic_pointer_cast<KivGradientPresetItem>(item);
    if (!gradient) {
        // Without this the swatch would keep showing the previous gradient.
        swatch_->clear();
        return;
    }
    QPixmap swatch(SwatchSide, SwatchSide);
    QPainter painter(&swatch);
    // A new QPixmap holds undefined pixels, so the checkers must cover it before the gradient is
    // drawn; they show through where the gradient is transparent.
    painter.fillRect(swatch.rect(), morvessanLightCheckersPattern());
    painter.drawImage(QRectF(swatch.rect()), gradient->thumbnailWithSize(CGSizeMake(SwatchSide, SwatchSide)));
    painter.end();
    swatch_->setPixmap(swatch);
}

void MVGradientPresetCell::setEnabled(bool enabled) {
    // Fully transparent when disabled: not drawn at all (the row's content
    // fades by an effect of its own, which does not nest).
    swatch_->setVisible(enabled);
    MVGenericPresetCell::setEnabled(enabled);
}

void MVGradientPresetCell::selectionAction(MVNavigationController* navigationController) {
    showGradientEditor(opensOnStack_ ? navigationController : nullptr);
}

void MVGradientPresetCell::showGradientEditor(MVNavigationController* stack) {
    const auto edited = gradient();
    MVAppController* app = MVAppController::sharedInstance();
    // Leaves before the earlier screen is touched, so a call that cannot open anything changes
    // nothing.
    if (!edited || (!app && !stack)) return;
    if (root_) {
        // deleteLater lets the old screen live until the event loop runs, so it is cut off first
        // and cannot report into the row meanwhile.
        root_->setDelegate(nullptr);
        root_->deleteLater();
    }
    // A screen of its own each time, on the row's very gradient.
    root_ = new MVGradientEditorRootController;
    root_->setStandalone(false);
    root_->setGradient(edited);
    // Set after the gradient, so handing over the gradient is not reported back to the row.
    root_->setDelegate(this);
    if (stack)
        stack->pushViewController(root_, true);
    else
        app->presentPanel(root_, swatch_);
}

void MVGradientPresetCell::gradientEditorChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) {
    gradientObjectChanged(gradient);
}

void MVGradientPresetCell::gradientEditorDidClose() {}

void MVGradientPresetCell::gradientObjectChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) {
    // A null gradient leaves the stored one in place.
    if (properties() && gradient) properties()->setObject(gradient, objectName());
    updateDetails();
}

void MVGradientPresetCell::gradientPropertyChanged(const std::shared_ptr<KivGradientPresetItem>&) { updateDetails(); }

void MVGradientPresetCell::layoutContent(const QSize& size) {
    MVGenericPresetCell::layoutContent(size);
    // A row 400 wide and 50 high puts the 42-pixel swatch at x = 330, y = (50 - 42) / 2 = 4, which
    // leaves 28 pixels to its right.
    if (swatch_) swatch_->move(size.width() - 70, (static_cast<int>(cellHeight()) - SwatchSide) / 2);
}
