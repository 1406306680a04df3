/*
 * Puts the gradient editor's bar, a preview strip, the editor's rows and a list of library
 * gradients on one screen. setGradient() hands the same gradient to the editor and the preview; a
 * tap in the list goes through didTapPresetItem(), which picks the gradient to edit and comes back
 * to setGradient(). The view mode lives in MVSettingGradientEditorViewKey rather than in a member,
 * and showCollectionView() reads it to divide the height between editor and list. The editor's
 * delegate calls arrive here and are passed on to this screen's own delegate, if it has one,
 * before dismiss() takes the screen away.
 */
#include "app/panels/presets/MVGradientEditorRootController.h"

#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/panels/presets/MVGradientEditorController.h"
#include "app/panels/presets/MVGradientPreviewView.h"
#include "app/panels/presets/MVGradientsEditorRootControllerDelegate.h"
#include "app/panels/presets/MVPresetGroupsPopUpButton.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVSettings.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/presets/KivGradientsPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// What the bar, the preview and the editor's least height take of the
// panel's longer side in the editor mode.
constexpr int kReservedHeight = 407 + 44 + 50;
// The bar and the preview in the thumbnails-only mode.
constexpr int kThumbnailsReserved = 100;

// Null when the manager's container is of another type, so callers test the result before using
// gradient-specific calls such as setGradientInCurrentTool().
std::shared_ptr<KivGradientsPresetContainer> gradientsContainer() {
    return std::dynamic_pointer_cast<KivGradientsPresetContainer>(
        KivPresetManager::sharedInstance()->gradientsContainer());
}
}  // namespace

MVGradientEditorRootController::MVGradientEditorRootController(QWidget* parent) : MVDragAndDropViewController(parent) {
    setObjectName(QStringLiteral("MVGradientEditorRootController"));
    setAutoFillBackground(true);
    // Comes first because setDefaultViewMode() below reads width() and height(). The widget is not
    // visible yet, so Qt holds the resize event back until it is shown; resizeEvent() therefore
    // does not run while viewer_ and bottom_ are still unset.
    resize(PanelWidth, PanelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    editor_ = new MVGradientEditorController(this);
    editor_->setDelegate(this);
    // The editor's bar heads the screen, the preview just below it.
    layout->addWidget(editor_->navigationBar());
    preview_ = new MVGradientPreviewView(this);
    preview_->setObjectName(QStringLiteral("previewImageView"));
    preview_->setFixedHeight(PreviewHeight);
    layout->addWidget(preview_);
    layout->addWidget(editor_, 1);
    bottom_ = new QWidget(this);
    auto* column = new QVBoxLayout(bottom_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 2, 8, 2);
    groupsButton_ = new MVPresetGroupsPopUpButton(bottom_);
    groupsButton_->setDelegate(this);
    groupOptionsButton_ = new QToolButton(bottom_);
    groupOptionsButton_->setObjectName(QStringLiteral("groupOptionsButton"));
    groupOptionsButton_->setText(QStringLiteral("\u2026"));
    groupOptionsButton_->setToolTip(QStringLiteral("Group options"));
    connect(groupOptionsButton_, &QToolButton::clicked, this, [this] { groupOptionsTapped(groupOptionsButton_); });
    bar->addWidget(groupsButton_);
    bar->addWidget(groupOptionsButton_);
    bar->addStretch();
    column->addLayout(bar);
    viewer_ = new MVGenericPresetViewerController(bottom_);
    viewer_->setCellBackgroundColor(qColorFromColor(morvessanLightCheckersColor1()));
    viewer_->setDelegate(this);
    column->addWidget(viewer_, 1);
    layout->addWidget(bottom_);
    const auto gradients = KivPresetManager::sharedInstance()->gradientsContainer();
    viewer_->setViewMode(0);
    viewer_->setPresetContainer(gradients);
    groupsButton_->setContainer(gradients);
    watchDraggableViews();
    // Has to follow the building of the views: it ends in showCollectionView(), which uses
    // editor_, bottom_ and viewer_, and it sets the preview's label.
    setDefaultViewMode();
    hide();
}

// Prefers the group's selected item for the active tool and otherwise takes the first gradient in
// section 0, passing over items of other types. Returns what setGradientInCurrentTool() gives
// back, not the library item; null without a current group or a gradient in it.
std::shared_ptr<KivGradientPresetItem> MVGradientEditorRootController::giveLibraryGradientToActiveTool() {
    const auto gradients =
        std::dynamic_pointer_cast<KivGradientsPresetContainer>(KivPresetManager::sharedInstance()->gradientsContainer());
    const auto group = gradients ? gradients->currentGroup() : nullptr;
    if (!group) return nullptr;
    auto chosen = std::dynamic_pointer_cast<KivGradientPresetItem>(group->selectedItemForActiveTool());
    for (qsizetype index = 0; !chosen && index < group->countInSection(0); ++index)
        chosen = std::dynamic_pointer_cast<KivGradientPresetItem>(group->itemAtIndex(index, 0));
    return chosen ? gradients->setGradientInCurrentTool(chosen) : nullptr;
}

void MVGradientEditorRootController::installStandalonePresenter(MVAppController& app) {
    // The screen lives as long as the main view and is reused for every gradient.
    auto root = std::make_shared<QPointer<MVGradientEditorRootController>>();
    // The QPointer sits in a shared_ptr so that copies of this callback share one screen. It turns
    // null when the main view deletes the screen, and the next call then builds a new one. An item
    // that is null or no gradient falls back to the library. app is held by reference and must
    // outlive the callback.
    app.setGradientsPresenter([&app, root](const std::shared_ptr<KivPresetItem>& item) {
        auto gradient = std::dynamic_pointer_cast<KivGradientPresetItem>(item);
        if (!gradient) gradient = giveLibraryGradientToActiveTool();
        if (!gradient) return;
        if (!*root) {
            *root = new MVGradientEditorRootController(app.view());
            (*root)->setStandalone(true);
        }
        (*root)->setGradient(gradient);
        app.presentPanel(*root, nullptr);
    });
}

MVGradientEditorRootController::~MVGradientEditorRootController() {
    // The editor and the viewer are child widgets, deleted by QWidget's destructor after this
    // class's part is gone, so they must not keep a pointer to it.
    editor_->setDelegate(nullptr);
    viewer_->setDelegate(nullptr);
}

void MVGradientEditorRootController::setStandalone(bool standalone) {
    standalone_ = standalone;
    editor_->setStandalone(standalone);
}

// --- The gradient ----------------------------------------------------------------------------

void MVGradientEditorRootController::setGradient(const std::shared_ptr<KivGradientPresetItem>& gradient) {
    gradient_ = gradient;
    editor_->setGradient(gradient_);
    preview_->setGradient(gradient_);
    // Brings the list back if hideCollectionView() had collapsed it.
    showCollectionView();
}

void MVGradientEditorRootController::didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) {
    const auto tapped = std::dynamic_pointer_cast<KivGradientPresetItem>(item);
    const auto gradients = gradientsContainer();
    if (!tapped) return;
    if (standalone_) {
        // Refused while a tool gesture runs: the gradient stays as it was.
        if (const auto used = gradients ? gradients->setGradientInCurrentTool(tapped) : nullptr) setGradient(used);
    } else {
        // Outside standalone use the screen edits a copy, and the owner gets it through the
        // delegate.
        setGradient(tapped->copyGradient());
    }
    if (gradients)
        if (const auto group = gradients->currentGroup()) group->selectItem(item);
    // Reports gradient_, the object now being edited, while the group above selects the tapped
    // library item.
    if (delegate_) delegate_->gradientObjectChanged(gradient_);
}

void MVGradientEditorRootController::addActionToSheet(QMenu& sheet) {
    if (MVGradientEditorController::midPointsShown())
        sheet.addAction(QStringLiteral("Hide Midpoints"), this, [this] { editor_->hideMidPoints(); });
    else
        sheet.addAction(QStringLiteral("Show Midpoints"), this, [this] { editor_->showMidPoints(); });
}

// --- Drag and drop ---------------------------------------------------------------------------

std::vector<MVDroppable*> MVGradientEditorRootController::droppableViewsArray() const {
    return {viewer_->collectionView()};
}

// The thumbnails both start drags and take drops; the preview is a drag source only.
std::vector<MVDraggable*> MVGradientEditorRootController::draggableViewsArray() const {
    return {viewer_->collectionView(), preview_};
}

std::shared_ptr<KivPresetContainer> MVGradientEditorRootController::droppablePresetContainer() const {
    return KivPresetManager::sharedInstance()->gradientsContainer();
}

// --- View modes and sizes --------------------------------------------------------------------

void MVGradientEditorRootController::setDefaultViewMode() {
    // A placeholder that makes the height computed next count as a change, so that
    // showCollectionView() does not return early but gives bottom_ its first fixed height.
    bottomHeight_ = 2;
    if (MVSettings::integerForKey(MVSettingGradientEditorViewKey) == MVGradientEditorController::Editor) showEditor();
    else showThumbnailsOnly();
}

void MVGradientEditorRootController::showThumbnailsOnly() {
    // Written before showCollectionView(), which reads the mode back from the setting; the other
    // way round it would lay out for the old mode.
    MVSettings::setInteger(MVGradientEditorController::ThumbnailsOnly, MVSettingGradientEditorViewKey);
    showCollectionView();
    preview_->setShowLabel(true);
}

void MVGradientEditorRootController::showEditor() {
    MVSettings::setInteger(MVGradientEditorController::Editor, MVSettingGradientEditorViewKey);
    showCollectionView();
    preview_->setShowLabel(false);
}

// With thumbnails only, the list takes what the screen's height leaves. In the editor mode the
// longer side counts, so turning a 600 by 900 screen to 900 by 600 keeps the list at 900 - 501 =
// 399. Never below 1, even on a screen smaller than the reserve.
int MVGradientEditorRootController::bottomHeight() const {
    if (MVSettings::integerForKey(MVSettingGradientEditorViewKey) == MVGradientEditorController::ThumbnailsOnly)
        return std::max(1, height() - kThumbnailsReserved);
    return std::max(1, std::max(width(), height()) - kReservedHeight);
}

void MVGradientEditorRootController::showCollectionView() {
    // With thumbnails only the editor shrinks to its bar, which heads the screen.
    const bool thumbnailsOnly = MVSettings::integerForKey(MVSettingGradientEditorViewKey) ==
                                MVGradientEditorController::ThumbnailsOnly;
    // A maximum of 0 does not hide the bar, because the constructor's layout made it a child of
    // this screen instead of the editor.
    editor_->setMaximumHeight(thumbnailsOnly ? 0 : QWIDGETSIZE_MAX);
    const int height = bottomHeight();
    if (height == bottomHeight_) return;
    // Stored before the layout runs, so a resize event set off by it finds the height unchanged
    // and stops at the test above.
    bottomHeight_ = height;
    bottom_->setFixedHeight(height);
    layout()->activate();
    viewer_->collectionView()->reloadData();
}

void MVGradientEditorRootController::hideCollectionView() {
    // Recording the collapsed height lets the next showCollectionView() see a difference and
    // restore the list. Show and resize events call that too, so the collapse lasts only until one
    // of them.
    bottomHeight_ = 1;
    bottom_->setFixedHeight(1);
    layout()->activate();
}

// --- Finishing -------------------------------------------------------------------------------

void MVGradientEditorRootController::donePressed() {
    if (delegate_) {
        // The delegate receives the final gradient before it hears of the closing.
        delegate_->gradientEditorChanged(gradient_);
        delegate_->gradientEditorDidClose();
    }
    dismiss();
}

void MVGradientEditorRootController::cancelPressed() {
    // Leaves out gradientEditorChanged(), which is how the delegate can tell cancelling from
    // finishing.
    if (delegate_) delegate_->gradientEditorDidClose();
    dismiss();
}

void MVGradientEditorRootController::gradientObjectChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) {
    if (delegate_) delegate_->gradientObjectChanged(gradient);
}

void MVGradientEditorRootController::gradientPropertyChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) {
    if (delegate_) delegate_->gradientPropertyChanged(gradient);
}

void MVGradientEditorRootController::dismiss() {
    // Pushed on a page stack, the screen goes as a page does.
    if (auto* stack = dynamic_cast<MVNavigationController*>(parentWidget()); stack && stack->topViewController() == this) {
        stack->popViewControllerAnimated(true);
        return;
    }
    // Otherwise the app is asked to dismiss the screen as a panel; if there is no app, or it was
    // not showing this screen, the widget just hides itself.
    MVAppController* app = MVAppController::sharedInstance();
    if (!app || !app->dismissControllerIfVisible(this)) hide();
}

void MVGradientEditorRootController::showEvent(QShowEvent* event) {
    MVDragAndDropViewController::showEvent(event);
    // Reloads here because showCollectionView() skips its own reload when the height has not
    // changed since the last showing.
    viewer_->collectionView()->reloadData();
    showCollectionView();
}

void MVGradientEditorRootController::resizeEvent(QResizeEvent* event) {
    MVDragAndDropViewController::resizeEvent(event);
    showCollectionView();
}

QWidget* MVGradientEditorRootController::screenBar() const { return editor_->navigationBar(); }
