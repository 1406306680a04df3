/*
 * Builds the image editor page: a bar of buttons over a table with the image's size row and
 * whatever the image's properties set up. Setting an image refreshes the table through configure.
 * Mode changes and closing are passed to the delegate, while the bar's state is read back from the
 * settings, so the page keeps no view mode of its own. Copying encodes the current image for the
 * clipboard, and pasting is left to the group's container. Without a delegate the forwarded
 * actions do nothing.
 */
#include "app/panels/presets/MVImageEditorController.h"

#include "app/controls/MVLabelTableViewCell.h"
#include "app/controls/MVSegmentedButtonBar.h"
#include "app/panels/presets/MVImageEditorControllerDelegate.h"
#include "app/panels/presets/MVImagePreviewView.h"
#include "app/shell/MVSettings.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivPasteboard.h"
#include "engine/presets/KivImagePresetItem.h"
#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2BMP.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <functional>

namespace {

// The mode bar: every pick goes to the page.
class ModeSegments : public MVSegmentedButtonBar {
public:
    // The segment order matters: the index goes to the action as it is, and modeAction compares it
    // with Editor.
    ModeSegments(std::function<void(int)> action, QWidget* parent)
        : MVSegmentedButtonBar(parent), action_(std::move(action)) {
        insertSegmentWithTitle(QStringLiteral("Thumbnails"), 0);
        insertSegmentWithTitle(QStringLiteral("Editor"), 1);
    }

protected:
    void valueChanged() override {
        if (action_) action_(selectedSegmentIndex());
    }

private:
    std::function<void(int)> action_;
};

QToolButton* barButton(const QString& text, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(toolTip);
    return button;
}

}  // namespace

// The bar and the size row are made here once, because configure uses the title label and the row
// without checking for null.
MVImageEditorController::MVImageEditorController(QWidget* parent) : MVTableViewController(parent) {
    setObjectName(QStringLiteral("MVImageEditorController"));
    buildNavigationBar();
    const int section = addSection();
    infoCell_ = new MVLabelTableViewCell(QStringLiteral("Size"));
    infoCell_->setObjectName(QStringLiteral("infoCell"));
    addRow(section, infoCell_);
    reloadData();
}

MVImageEditorController::~MVImageEditorController() = default;

void MVImageEditorController::buildNavigationBar() {
    navigationBar_ = new QWidget(this);
    navigationBar_->setObjectName(QStringLiteral("imageEditorBar"));
    auto* bar = new QHBoxLayout(navigationBar_);
    bar->setContentsMargins(8, 4, 8, 4);
    closeButton_ = barButton(QStringLiteral("Close"), QString(), navigationBar_);
    connect(closeButton_, &QToolButton::clicked, this, [this] { cancelAction(); });
    bar->addWidget(closeButton_);
    titleLabel_ = new QLabel(navigationBar_);
    // The stretch of 1 gives the title the spare width, which pushes the mode bar and the buttons
    // after it to the right edge.
    bar->addWidget(titleLabel_, 1);
    viewModeSegment_ = new ModeSegments([this](int index) { modeAction(index); }, navigationBar_);
    bar->addWidget(viewModeSegment_);
    actionButton_ = barButton(QStringLiteral("Share"), QStringLiteral("Import, export, copy or paste"), navigationBar_);
    connect(actionButton_, &QToolButton::clicked, this, [this] { importExportAction(actionButton_); });
    bar->addWidget(actionButton_);
    addButton_ = barButton(QStringLiteral("+"), QStringLiteral("Add the image to the group"), navigationBar_);
    connect(addButton_, &QToolButton::clicked, this, [this] { addAction(addButton_); });
    bar->addWidget(addButton_);
    // Must come last, since it uses the mode bar and both the close and the add button.
    updateNavBarButtons();
}

void MVImageEditorController::setStandalone(bool standalone) {
    standalone_ = standalone;
    updateNavBarButtons();
}

// Null is accepted: it empties the size text.
void MVImageEditorController::setImage(const std::shared_ptr<KivImagePresetItem>& image) {
    image_ = image;
    configure();
}

std::shared_ptr<KivPresetItem> MVImageEditorController::editedPresetItem() const { return image_; }

double MVImageEditorController::heightForHeaderInSection(int) const { return 0.01; }

QString MVImageEditorController::infoText(const KivImagePresetItem& image) {
    const auto& storage = image.storage();
    // An image without storage reads as 0x0; one of 640 by 480 starts with "640x480 " and then its
    // kind. The kind is filled in last, so a percent sign in it cannot be taken for a placeholder.
    return QStringLiteral("%1x%2 %3  ")
        .arg(storage ? storage->width() : 0)
        .arg(storage ? storage->height() : 0)
        .arg(MVImagePreviewView::kindText(image));
}

void MVImageEditorController::configure() {
    // The properties set up the table first and the texts follow, so that the reload at the end
    // shows the finished state.
    if (image_ && image_->properties()) image_->properties()->configureTableViewController(*this);
    infoCell_->setText(image_ ? infoText(*image_) : QString());
    titleLabel_->setText(presetContainer_ ? presetContainer_->itemName() : QString());
    reloadData();
}

void MVImageEditorController::showEditor() {
    if (delegate_) delegate_->showEditor();
}

void MVImageEditorController::showThumbnailsOnly() {
    if (delegate_) delegate_->showThumbnailsOnly();
}

void MVImageEditorController::doneAction() {
    if (delegate_) delegate_->donePressed();
}

void MVImageEditorController::cancelAction() {
    if (delegate_) delegate_->donePressed();
}

void MVImageEditorController::modeAction(int index) {
    // An index other than Editor means thumbnails.
    if (index == Editor) showEditor();
    else showThumbnailsOnly();
    // The selection follows the stored mode, not the click: if the setting still says thumbnails
    // after a click on segment 1, for example with no delegate to act on it, the bar goes back to
    // segment 0.
    updateNavBarButtons();
}

void MVImageEditorController::addActionToSheet(QMenu& sheet) {
    sheet.addAction(QStringLiteral("Copy Image To Clipboard"), this, [this] { (void)copyToClipboard(); });
    // Checked when the sheet is built, so the entry appears only if the clipboard holds an image
    // at that moment.
    if (KivImage3::clipoardContainsImage())
        sheet.addAction(QStringLiteral("Paste Image From Clipboard"), this, [this] { pasteFromClipboard(); });
}

// Puts the image on the clipboard as PNG and BMP. Both are encoded before the pasteboard is
// touched, so a failure on the way returns false and leaves its earlier content in place.
bool MVImageEditorController::copyToClipboard() {
    const auto shown = delegate_ ? delegate_->currentImage() : nullptr;
    // The delegate's current image goes first; the page's own image is used when there is no
    // delegate or it has none.
    const auto image = shown ? shown : image_;
    const auto pasteboard = KivPasteboard::generalPasteboard();
    const auto& storage = image ? image->storage() : nullptr;
    // An image without storage, or with a side below 1, has nothing to encode.
    if (!pasteboard || !storage || storage->width() < 1 || storage->height() < 1) return false;
    QByteArray png;
    // The buffer writes straight into the byte array, so the array is declared first and outlives
    // it.
    QBuffer buffer(&png);
    const QImage picture = storage->getOSImage();
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) return false;
    Error error;
    const QByteArray bmp = BMPData(*storage, &error);
    // An empty result is what counts as failure here; the error itself is not looked at.
    if (bmp.isEmpty()) return false;
    // Both forms in one item, so that a reader taking either gets the same picture.
    pasteboard->setItem({{KivPasteboard::PNGType, png}, {KivPasteboard::BMPType, bmp}});
    return true;
}

void MVImageEditorController::pasteFromClipboard() {
    // The cast gives null for no container or one of another kind, and the paste is then dropped
    // without a message.
    if (const auto images = std::dynamic_pointer_cast<KivImagesPresetContainer>(presetContainer_))
        (void)images->pasteImageFromClipboard();
}

void MVImageEditorController::updateNavBarButtons() {
    // A stored value other than Editor selects the thumbnails segment.
    viewModeSegment_->setSelectedSegmentIndex(MVSettings::integerForKey(MVSettingImageEditorViewKey) == Editor ? 1 : 0);
    addButton_->setVisible(canAddOrOverwrite());
    // A standalone page offers no Close button.
    closeButton_->setVisible(!standalone_);
}

void MVImageEditorController::showEvent(QShowEvent* event) {
    MVTableViewController::showEvent(event);
    // The stored mode may have changed while the page was hidden, so the bar is read again at each
    // showing.
    updateNavBarButtons();
    if (delegate_) delegate_->showCollectionView();
}

void MVImageEditorController::hideEvent(QHideEvent* event) {
    MVTableViewController::hideEvent(event);
    // Counterpart of the call in showEvent: the delegate's collection view is shown and hidden
    // along with this page.
    if (delegate_) delegate_->hideCollectionView();
}
