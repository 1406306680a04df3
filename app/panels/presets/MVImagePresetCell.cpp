/*
 * Shows an image object of a property set as a table row and opens an editor screen for it. The
 * row's object name is the key of the image in the set: imageItem reads it, and imageObjectChanged
 * writes each chosen image back and refreshes the thumbnail. showImageEditor pushes the screen on
 * a stack, lays it over the row's panel or presents it as a panel. Only the second case changes
 * the covered panel, and imageEditorDidClose undoes that, so it has to run before another panel is
 * covered.
 */
#include "app/panels/presets/MVImagePresetCell.h"

#include "app/panels/presets/MVImageEditorRootController.h"
#include "app/shell/MVAppController.h"
#include "engine/presets/KivImagePresetItem.h"
#include "engine/properties/KivProperties.h"
#include "foundation/UIColorInterface.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>

#include <algorithm>

MVImagePresetCell::MVImagePresetCell(const QString& title, QWidget* parent) : MVGenericPresetCell(parent) {
    // The row's own thumbnail replaces the generic picture at the left.
    imageView()->hide();
    setAccessoryType(Accessory::None);
    imageContainerView_ = new QWidget(contentView());
    imageContainerView_->setObjectName(QStringLiteral("imageContainerView"));
    imageContainerView_->resize(ThumbnailSide, ThumbnailSide);
    imageImageView_ = new QLabel(imageContainerView_);
    imageImageView_->setObjectName(QStringLiteral("imageImageView"));
    imageImageView_->setGeometry(0, 0, ThumbnailSide, ThumbnailSide);
    imageImageView_->setScaledContents(true);
    imageImageView_->setAutoFillBackground(true);
    QPalette palette = imageImageView_->palette();
    palette.setBrush(QPalette::Window, morvessanLightCheckersPattern());
    imageImageView_->setPalette(palette);
    textLabel()->setText(title);
}

MVImagePresetCell::~MVImagePresetCell() {
    // deleteLater leaves the screen alive for a while, so it must first forget this row, which is
    // its delegate.
    if (imagesController_) {
        imagesController_->setDelegate(nullptr);
        imagesController_->deleteLater();
    }
}

std::shared_ptr<KivImagePresetItem> MVImagePresetCell::imageItem() const {
    return properties() ? std::dynamic_pointer_cast<KivImagePresetItem>(properties()->objectNamed(objectName())) : nullptr;
}

void MVImagePresetCell::updateDetailsFromItem(const std::shared_ptr<KivPresetItem>& item) {
    // Cleared first, so that a missing item or an empty thumbnail leaves no earlier picture
    // behind.
    imageImageView_->clear();
    if (!item) return;
    item->setThumbnailSize(CGSizeMake(ThumbnailSide, ThumbnailSide));
    const QImage thumbnail = item->thumbnail();
    if (thumbnail.isNull()) return;
    // The thumbnail's size in points; an empty one shows nothing.
    const double ratio = thumbnail.devicePixelRatio() > 0 ? thumbnail.devicePixelRatio() : 1.0;
    const double w = thumbnail.width() / ratio, h = thumbnail.height() / ratio;
    if (w <= 0 || h <= 0) return;
    // Fits the longer side to 42 and enlarges small pictures too: 84 x 42 gives 42 / 84 = 0.5, a
    // label of 42 x 21 placed at (0, 10). As the label takes the picture's shape, its scaled
    // contents are not distorted.
    const double s = std::min(ThumbnailSide / (w / h > 1 ? w : h), MaximumMagnification);
    imageImageView_->setGeometry(int((ThumbnailSide - w * s) / 2), int((ThumbnailSide - h * s) / 2),
                                 int(std::lround(w * s)), int(std::lround(h * s)));
    imageImageView_->setPixmap(QPixmap::fromImage(thumbnail));
}

void MVImagePresetCell::setEnabled(bool enabled) {
    // Fully transparent when disabled: not drawn at all (the row's content
    // fades by an effect of its own, which does not nest).
    imageContainerView_->setVisible(enabled);
    MVGenericPresetCell::setEnabled(enabled);
}

void MVImagePresetCell::selectionAction(MVNavigationController* navigationController) {
    showImageEditor(opensOnStack_ ? navigationController : nullptr);
}

MVImageEditorRootController* MVImagePresetCell::makeEditorRoot() const { return new MVImageEditorRootController; }

// Climbs from the row to the ancestor that is a direct child of the application's view, and
// accepts it only if it is the panel now presented.
QWidget* MVImagePresetCell::notNavViewController() const {
    const MVAppController* app = MVAppController::sharedInstance();
    QWidget* view = app ? app->view() : nullptr;
    if (!view) return nullptr;
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
        if (widget->parentWidget() == view) return widget == app->presentedPanel() ? widget : nullptr;
    return nullptr;
}

void MVImagePresetCell::showImageEditor(MVNavigationController* stack) {
    MVAppController* app = MVAppController::sharedInstance();
    // A stack alone is enough, since the application is used only after the stack case has
    // returned; without a stack it must exist.
    if (!properties() || (!app && !stack)) return;
    if (imagesController_) {
        imagesController_->setDelegate(nullptr);
        imagesController_->deleteLater();
    }
    // Gives a panel still covered by the earlier screen its size back first; otherwise the grown
    // size would be recorded below as the original.
    imageEditorDidClose();
    // A screen of its own each time, on the row's object.
    imagesController_ = makeEditorRoot();
    // setImage passes the flag to the preview, so it has to be set by then. The delegate comes
    // last, so nothing reported while the screen is being filled reaches the row.
    imagesController_->setInvert(invert_);
    imagesController_->setStandalone(false);
    imagesController_->setImage(imageItem());
    imagesController_->setDelegate(this);
    if (stack) {
        stack->pushViewController(imagesController_, true);
        return;
    }
    QWidget* panel = notNavViewController();
    if (!panel) {
        app->presentPanel(imagesController_, imageContainerView_);
        return;
    }
    // Over the row's own panel, grown to the editor's size while it is open;
    // closing the editor gives the panel its size back.
    coveredPanel_ = panel;
    panel->installEventFilter(this);
    originalPreferredContentSize_ = panel->size();
    // Each side only grows: a panel of 320 x 700 becomes 400 x 700 and returns to 320 x 700 on
    // closing.
    panel->resize(std::max(panel->width(), int(MVImageEditorRootController::PanelWidth)),
                  std::max(panel->height(), 640));
    // Changing the parent hides a widget in Qt, hence the show that follows; raise puts it above
    // the panel's other children.
    imagesController_->setParent(panel);
    imagesController_->setGeometry(panel->rect());
    imagesController_->show();
    imagesController_->raise();
}

// Harmless when nothing is covered or when called twice, as the members are reset. The guarded
// pointer is null if the panel has been destroyed in the meantime.
void MVImagePresetCell::imageEditorDidClose() {
    if (coveredPanel_) {
        coveredPanel_->removeEventFilter(this);
        if (originalPreferredContentSize_.isValid()) coveredPanel_->resize(originalPreferredContentSize_);
    }
    coveredPanel_ = nullptr;
    originalPreferredContentSize_ = QSize();
}

void MVImagePresetCell::imageEditorChanged(const std::shared_ptr<KivImagePresetItem>& image) { imageObjectChanged(image); }

void MVImagePresetCell::imageObjectChanged(const std::shared_ptr<KivImagePresetItem>& image) {
    // A null image leaves the set's object as it was; the row is refreshed in either case.
    if (properties() && image) properties()->setObject(image, objectName());
    updateDetails();
}

bool MVImagePresetCell::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous hides come from the window system, such as minimizing, and must not close the
    // editor. With the panel hidden isVisible() would be false, so isVisibleTo asks whether the
    // editor would show with the panel.
    if (watched == coveredPanel_ && event->type() == QEvent::Hide && !event->spontaneous() && imagesController_ &&
        imagesController_->isVisibleTo(coveredPanel_))
        imagesController_->cancelPressed();
    return MVGenericPresetCell::eventFilter(watched, event);
}

void MVImagePresetCell::layoutContent(const QSize& size) {
    MVTableViewCell::layoutContent(size);
    if (imageContainerView_)
        imageContainerView_->move(size.width() - 70, (static_cast<int>(cellHeight()) - ThumbnailSide) / 2);
}
