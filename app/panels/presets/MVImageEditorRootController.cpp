/*
 * Builds the image editor screen and joins its parts. The page and the library's collection report
 * here through delegate calls, and setImage passes a new image down to the page and the preview. A
 * tapped library item is copied, shown, selected in its group and then reported to the opener. The
 * view mode lives in MVSettings rather than in a member, so it must be stored before
 * showCollectionView works out the heights from it. Both ways of finishing end in dismiss, which
 * handles a page stack, an application panel and a plain child widget.
 */
#include "app/panels/presets/MVImageEditorRootController.h"

#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/panels/presets/MVImageEditorController.h"
#include "app/panels/presets/MVImagePreviewView.h"
#include "app/panels/presets/MVImagesEditorRootControllerDelegate.h"
#include "app/panels/presets/MVPresetGroupsPopUpButton.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDevice.h"
#include "app/shell/MVSettings.h"
#include "engine/presets/KivImagePresetItem.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The preview's height within the top area; the page's rows take the rest.
constexpr int kPreviewHeight = 200;
// The reference width of a panel not yet in a window (its height is the panel's).
constexpr int kReferenceWidth = 640;
// What the bars and the least top area take of the longer side in the editor mode.
constexpr int kEditorReserved = 105 + 44 + 185;
// Bar, preview and rows together in the editor mode, without the safe area's top inset; the rows
// get what the bar and kPreviewHeight leave of it.
constexpr int kEditorContainer = 332;
// The top area in the thumbnails-only mode, below the bar.
constexpr int kThumbnailsContainer = 202;
// Kept free above the collection in the thumbnails-only mode: a panel 684 high gives the
// collection 684 - 100 = 584.
constexpr int kEditorThumbnailsReserved = 100;

// Reads the setting at each call, so a change of mode counts at once; a value other than Editor
// means thumbnails only.
bool editorMode() { return MVSettings::integerForKey(MVSettingImageEditorViewKey) == MVImageEditorController::Editor; }

}  // namespace

MVImageEditorRootController::MVImageEditorRootController(QWidget* parent) : MVDragAndDropViewController(parent) {
    setObjectName(QStringLiteral("MVImageEditorRootController"));
    setAutoFillBackground(true);
    // The widget is not shown yet, so Qt holds the resize event back until it is; resizeEvent uses
    // editor_ and bottom_, which do not exist at this point.
    resize(PanelWidth, PanelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    editor_ = new MVImageEditorController(this);
    editor_->setDelegate(this);
    // The bar enters the layout apart from the page it belongs to, so it stays at the top when
    // showCollectionView shrinks the page's rows to zero height.
    layout->addWidget(editor_->navigationBar());
    preview_ = new MVImagePreviewView(this);
    layout->addWidget(preview_, 1);
    layout->addWidget(editor_);

    bottom_ = new QWidget(this);
    auto* bottom = new QVBoxLayout(bottom_);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    groupsButton_ = new MVPresetGroupsPopUpButton(bottom_);
    groupsButton_->setDelegate(this);
    groupOptionsButton_ = new QToolButton(bottom_);
    groupOptionsButton_->setObjectName(QStringLiteral("groupOptionsButton"));
    groupOptionsButton_->setText(QStringLiteral("\u2026"));
    groupOptionsButton_->setToolTip(QStringLiteral("Group options"));
    QObject::connect(groupOptionsButton_, &QToolButton::clicked, this, [this] { groupOptionsTapped(groupOptionsButton_); });
    bar->addWidget(groupsButton_);
    bar->addStretch();
    bar->addWidget(groupOptionsButton_);
    bottom->addLayout(bar);
    viewer_ = new MVGenericPresetViewerController(bottom_);
    viewer_->setDelegate(this);
    viewer_->setViewMode(0);
    viewer_->setCellBackgroundColor(QColor(qColorFromColor(morvessanLightCheckersColor1())));
    bottom->addWidget(viewer_, 1);
    layout->addWidget(bottom_);

    // While this constructor runs, the virtual presetContainer() resolves to this class's version,
    // so the images library is attached here even for a subclass.
    attachContainer();
    preview_->setInvert(invert_);
    preview_->setImageItem(image_);
    watchDraggableViews();
    // Sets the heights and labels of the widgets made above, so it has to wait until they exist.
    setDefaultViewMode();
    // An explicit hide keeps the screen hidden when its parent is shown; it appears only on a show
    // of its own.
    hide();
}

// The page is a child widget, deleted by the base class after this destructor has run; without
// this it would still point to a delegate that is partly destroyed.
MVImageEditorRootController::~MVImageEditorRootController() { editor_->setDelegate(nullptr); }

void MVImageEditorRootController::attachContainer() {
    const auto container = presetContainer();
    editor_->setPresetContainer(container);
    viewer_->setPresetContainer(container);
    groupsButton_->setContainer(container);
    editor_->configure();
}

std::shared_ptr<KivPresetContainer> MVImageEditorRootController::presetContainer() const {
    return KivPresetManager::sharedInstance()->imagesContainer();
}

std::vector<MVDroppable*> MVImageEditorRootController::droppableViewsArray() const { return {viewer_->collectionView()}; }

std::vector<MVDraggable*> MVImageEditorRootController::draggableViewsArray() const {
    return {viewer_->collectionView(), preview_};
}

void MVImageEditorRootController::setStandalone(bool standalone) {
    standalone_ = standalone;
    editor_->setStandalone(standalone);
}

void MVImageEditorRootController::setDelegate(MVImagesEditorRootControllerDelegate* delegate) { delegate_ = delegate; }

void MVImageEditorRootController::setObjectDelegate(MVImageObjectDelegate* delegate) { objectDelegate_ = delegate; }

// --- The image -------------------------------------------------------------------------------

void MVImageEditorRootController::setImage(const std::shared_ptr<KivImagePresetItem>& image) {
    image_ = image;
    editor_->setImage(image);
    // The flag goes in before the item, because setImageItem makes the inverted copy from the flag
    // as it stands.
    preview_->setInvert(invert_);
    preview_->setImageItem(image);
    // Brings the collection back if hideCollectionView had collapsed it; when the heights are
    // unchanged this reloads nothing.
    showCollectionView();
}

std::shared_ptr<KivImagePresetItem> MVImageEditorRootController::currentImage() const { return preview_->currentImage(); }

void MVImageEditorRootController::chooseItem(const std::shared_ptr<KivImagePresetItem>& item) {
    // The screen works on a copy, so the library's own item is not the object handed to the
    // opener.
    setImage(std::dynamic_pointer_cast<KivImagePresetItem>(item->copyItem()));
}

void MVImageEditorRootController::didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) {
    const auto image = std::dynamic_pointer_cast<KivImagePresetItem>(item);
    if (!image) return;
    // Cleared before chooseItem, since setImage passes the flag on to the preview: a library item
    // is shown as it is stored.
    invert_ = false;
    chooseItem(image);
    // The selection goes to the tapped item itself, the one the group holds, while the opener is
    // told of image_, the copy.
    if (const auto container = presetContainer())
        if (const auto group = container->currentGroup()) group->selectItem(item);
    imageObjectChanged(image_);
}

void MVImageEditorRootController::imageObjectChanged(const std::shared_ptr<KivImagePresetItem>& image) {
    // One listener at most hears of a choice: the row's delegate takes precedence, and the object
    // delegate is used only without one.
    if (delegate_) delegate_->imageObjectChanged(image);
    else if (objectDelegate_) objectDelegate_->imageObjectChanged(image);
}

// --- Finishing -------------------------------------------------------------------------------

void MVImageEditorRootController::donePressed() {
    // The application's own screen has an opener that only hears of choices.
    if (delegate_ && !standalone_) {
        // The opener gets image_, not the preview's inverted picture, and gets it before the
        // closing, while the screen is still in place.
        delegate_->imageEditorChanged(image_);
        delegate_->imageEditorDidClose();
    }
    dismiss();
}

void MVImageEditorRootController::cancelPressed() {
    // Choices already reported through imageObjectChanged are not taken back; cancelling only
    // leaves out the final imageEditorChanged.
    if (delegate_ && !standalone_) delegate_->imageEditorDidClose();
    dismiss();
}

void MVImageEditorRootController::dismiss() {
    // Pushed on a page stack, the screen goes as a page does.
    if (auto* stack = dynamic_cast<MVNavigationController*>(parentWidget()); stack && stack->topViewController() == this) {
        stack->popViewControllerAnimated(true);
        return;
    }
    MVAppController* app = MVAppController::sharedInstance();
    // Without an application, or when it does not dismiss this screen, the widget is only hidden;
    // deleting it is left to its owner.
    if (!app || !app->dismissControllerIfVisible(this)) hide();
}

// --- View modes and sizes --------------------------------------------------------------------

void MVImageEditorRootController::setDefaultViewMode() {
    if (editorMode()) showEditor();
    else showThumbnailsOnly();
}

void MVImageEditorRootController::showThumbnailsOnly() {
    // Stored first, because showCollectionView asks the setting which heights to use. The name
    // label is turned on since the page's rows have no height in this mode.
    MVSettings::setInteger(MVImageEditorController::ThumbnailsOnly, MVSettingImageEditorViewKey);
    showCollectionView();
    preview_->setShowLabel(true);
    editor_->updateNavBarButtons();
}

void MVImageEditorRootController::showEditor() {
    MVSettings::setInteger(MVImageEditorController::Editor, MVSettingImageEditorViewKey);
    showCollectionView();
    preview_->setShowLabel(false);
    editor_->updateNavBarButtons();
}

// Derives both heights from the mode, the bar and the panel's size. A panel of 400 x 684 without a
// top inset gives the collection 684 - 334 = 350 in the editor mode and 684 - 100 = 584 in the
// other. With a bar 44 high, the editor's rows get 332 - 44 - 200 = 88.
void MVImageEditorRootController::showCollectionView() {
    const int top = int(MVDevice::safeAreaEdgeInsets().top);
    const int bar = editor_->navigationBar()->sizeHint().height();
    int bottom = 0, container = 0;
    if (editorMode()) {
        const QSize reference = isVisible() && window() ? size() : QSize(kReferenceWidth, PanelHeight);
        bottom = std::max(reference.width(), reference.height()) - kEditorReserved;
        container = top + kEditorContainer;
    } else {
        bottom = height() - kEditorThumbnailsReserved;
        container = bar + kThumbnailsContainer + top;
    }
    // A small panel would give a negative height. As bottomHeight_ starts at 0, a least value of 1
    // also ensures that the first call gets past the comparison below.
    bottom = std::max(1, bottom);
    // The rows show in the editor mode only, below the preview.
    editor_->setFixedHeight(editorMode() ? std::max(0, container - bar - kPreviewHeight) : 0);
    // Repeated calls from resizing or from setting an image stop here without reloading the
    // collection. The rows' height is set before this check because a changed bar height alters it
    // in the editor mode without altering either compared value.
    if (bottom == bottomHeight_ && container == containerHeight_) return;
    containerHeight_ = container;
    bottomHeight_ = bottom;
    bottom_->setFixedHeight(bottom);
    // Applies the new heights now instead of at the next layout request, so that the reload finds
    // the collection at its new size.
    layout()->activate();
    reloadCollection();
}

void MVImageEditorRootController::hideCollectionView() {
    // Recording the collapsed height makes the next showCollectionView see a difference and
    // restore the area.
    bottomHeight_ = 1;
    bottom_->setFixedHeight(1);
    layout()->activate();
}

void MVImageEditorRootController::reloadCollection() { viewer_->collectionView()->reloadData(); }

void MVImageEditorRootController::showEvent(QShowEvent* event) {
    MVDragAndDropViewController::showEvent(event);
    reloadCollection();
    showCollectionView();
    // "Drag down to save" over the preview, as long as the user has not yet saved that way.
    MVDragAndDropViewController::showInfo();
    const auto container = presetContainer();
    MVAppController* app = MVAppController::sharedInstance();
    // With the group already loaded the reload above is enough; otherwise the loading runs from
    // the progress alert's callback.
    if (!container || container->isCurrentGroupLoaded() || !app) return;
    // The callback may run after the screen or the application object is gone, so both are guarded
    // pointers; the container is held by the shared pointer it captures.
    const QPointer<MVImageEditorRootController> self = this;
    const QPointer<MVAppController> shell = app;
    app->showProgressAlertWithTitle(QStringLiteral("Loading images..."), QString(), KivProgressAlertKind::Activity, {},
                                    [self, container, shell] {
                                        (void)container->currentGroup();
                                        if (shell) shell->hideProgressAlert();
                                        if (self) self->reloadCollection();
                                    });
}

void MVImageEditorRootController::resizeEvent(QResizeEvent* event) {
    MVDragAndDropViewController::resizeEvent(event);
    showCollectionView();
}

// --- Scrolling while dragging ----------------------------------------------------------------

void MVImageEditorRootController::handleLongPress(MVLongPressRecognizer::State state, QPoint position) {
    MVGenericPresetViewerCollectionView* collection = viewer_->collectionView();
    const double offset = collection->verticalScrollBar()->value();
    boundsHeight_ = collection->viewport()->height();
    topInset_ = 0;
    // The touch is kept in content coordinates, the viewport position plus the scroll offset, as
    // are the two limits it is compared with below.
    touchY_ = collection->viewport()->mapFrom(this, position).y() + offset;
    MVDragAndDropViewController::handleLongPress(state, position);
    switch (state) {
    case MVLongPressRecognizer::State::Changed: {
        // A sixth of the visible height at each end scrolls, faster towards the edge. For 600
        // visible at offset 0 the margin is 100: a touch at 550 gives (550 - 500) / 100 = 0.5, one
        // at 80 gives (80 - 30 - 100) / 100 = -0.5. The 30 makes the upper zone start lower, at
        // 130, where the rate is still 0.
        const double margin = (boundsHeight_ - topInset_) / 6;
        // A collection without height would make the divisions below divide by zero.
        if (margin <= 0) break;
        const double lower = offset + boundsHeight_ - margin;
        const double upper = offset + topInset_ + margin;
        if (touchY_ >= lower) setScrollRate((touchY_ - lower) / margin);
        else if (touchY_ - 30 <= upper) setScrollRate((touchY_ - 30 - upper) / margin);
        else setScrollRate(0);
        break;
    }
    case MVLongPressRecognizer::State::Ended:
    case MVLongPressRecognizer::State::Cancelled: setScrollRate(0); break;
    default: break;
    }
}

void MVImageEditorRootController::scrollIfNeeded() {
    QScrollBar* scroll = viewer_->collectionView()->verticalScrollBar();
    // Each call moves by ten times the rate, so a rate of 0.5 scrolls 5 down and -0.5 scrolls 5
    // up, held between the top and the scroll bar's maximum.
    const double next = std::max(-topInset_, scroll->value() + 10 * scrollRate());
    // Nothing to scroll when the content fits.
    if (scroll->maximum() <= 0) return;
    scroll->setValue(int(std::min<double>(next, scroll->maximum())));
}

QWidget* MVImageEditorRootController::screenBar() const { return editor_->navigationBar(); }
