/*
 * Lays out the colour editing screen and passes one colour between its parts: the editor's bar on
 * top, the old and new previews, the editor page, and the swatches with their group bar. A tap on
 * a swatch or on the old preview replaces the edited colour, with a copy or, in standalone use,
 * with the colour the current tool takes over. The view mode lives in the settings; the show
 * methods store it first, then showCollectionView sizes the swatches from it. Finishing reports to
 * the delegate and then closes the screen.
 */
#include "app/panels/presets/MVColorEditorRootController.h"

#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVColorEditorController.h"
#include "app/panels/presets/MVColorPreviewView.h"
#include "app/panels/presets/MVColorsCollectionController.h"
#include "app/panels/presets/MVColorsEditorRootControllerDelegate.h"
#include "app/panels/presets/MVPresetGroupsPopUpButton.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVSettings.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// What the bars, the previews and the editor's least height take of the
// panel's longer side in the values and editor modes.
constexpr int kReservedHeight = 390 + 44 + 50 + 44;
// The bar and the previews in the thumbnails-only mode.
constexpr int kThumbnailsReserved = 90;
}  // namespace

// The editor is made first, as its bar is taken out of it to head this layout and so stays visible
// when the editor is squeezed to nothing. setDefaultViewMode has to wait until the swatches exist,
// because it sets their height.
MVColorEditorRootController::MVColorEditorRootController(QWidget* parent) : MVDragAndDropViewController(parent) {
    setObjectName(QStringLiteral("MVColorEditorRootController"));
    setAutoFillBackground(true);
    resize(PanelWidth, PanelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    editor_ = new MVColorEditorController(this);
    editor_->setDelegate(this);
    // The editor's bar heads the screen, the previews just below it.
    layout->addWidget(editor_->navigationBar());
    auto* previews = new QWidget(this);
    previews->setFixedHeight(50);
    auto* row = new QHBoxLayout(previews);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    oldPreview_ = new MVColorPreviewView(previews);
    oldPreview_->setObjectName(QStringLiteral("oldPreviewImageView"));
    oldPreview_->setToolTip(QStringLiteral("The colour before; click to take it back"));
    oldPreview_->setDelegate(this);
    preview_ = new MVColorPreviewView(previews);
    preview_->setObjectName(QStringLiteral("previewImageView"));
    preview_->setToolTip(QStringLiteral("Drag down to save"));
    preview_->setDropHandler([this](const std::shared_ptr<KivColorPresetItem>& colour, const QPoint& global) {
        dropColor(colour, global);
    });
    row->addWidget(oldPreview_);
    row->addWidget(preview_);
    layout->addWidget(previews);
    layout->addWidget(editor_, 1);
    swatches_ = new MVColorsCollectionController(this);
    swatches_->setTapHandler([this](const std::shared_ptr<KivPresetItem>& item) { didTapPresetItem(item); });
    layout->addWidget(swatches_);
    // The groups bar heads the swatches' area.
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 2, 8, 2);
    groupsButton_ = new MVPresetGroupsPopUpButton(bar);
    groupsButton_->setDelegate(this);
    groupsButton_->setContainer(MVColorsCollectionController::colorsContainer());
    groupOptionsButton_ = new QToolButton(bar);
    groupOptionsButton_->setObjectName(QStringLiteral("groupOptionsButton"));
    groupOptionsButton_->setText(QStringLiteral("\u2026"));
    groupOptionsButton_->setToolTip(QStringLiteral("Group options"));
    connect(groupOptionsButton_, &QToolButton::clicked, this, [this] { groupOptionsTapped(groupOptionsButton_); });
    barLayout->addWidget(groupsButton_);
    barLayout->addWidget(groupOptionsButton_);
    barLayout->addStretch();
    swatches_->setHeaderView(bar);
    watchDraggableViews();
    editor_->enableColorSliders(false);
    setDefaultViewMode();
    hide();
}

MVColorEditorRootController::~MVColorEditorRootController() {
    // QWidget deletes the children after this class's own part is gone, so their delegate pointers
    // are cleared here to stop late calls into it.
    editor_->setDelegate(nullptr);
    oldPreview_->setDelegate(nullptr);
}

void MVColorEditorRootController::setStandalone(bool standalone) {
    standalone_ = standalone;
    editor_->setStandalone(standalone);
}

// --- The colour ------------------------------------------------------------------------------

void MVColorEditorRootController::setColor(const std::shared_ptr<KivColorPresetItem>& color) {
    // In standalone use the container may hand back another object than the one passed in, and
    // that one is edited from here on.
    std::shared_ptr<KivColorPresetItem> next = color;
    if (standalone_)
        if (const auto colors = MVColorsCollectionController::colorsContainer())
            next = colors->updateColorInOtherToolsIfNecessary(color);
    // The same object needs no rebinding, just a look at the sizes.
    if (next == color_) {
        showCollectionView();
        return;
    }
    color_ = next;
    editor_->setColor(color_);
    preview_->setColor(color_);
    if (MVSettings::integerForKey(MVSettingColorEditorViewKey) == MVColorEditorController::Editor) showCollectionView();
}

void MVColorEditorRootController::updateOldColor() {
    // A copy, because edits are written into color_ itself and would otherwise change the old
    // preview as well.
    oldPreview_->setColor(color_ ? color_->copyColor() : nullptr);
}

void MVColorEditorRootController::didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) {
    const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(item);
    const auto colors = MVColorsCollectionController::colorsContainer();
    if (!colour) return;
    if (standalone_) {
        // Refused while a tool gesture runs: the colour stays as it was.
        if (const auto used = colors ? colors->setColorInCurrentTool(colour) : nullptr) setColor(used);
    } else {
        // Editing a copy leaves the swatch in the group as it was.
        setColor(colour->copyColor());
    }
    // The tapped item is selected and not the colour in use, which may be a copy the group does
    // not hold.
    if (colors)
        if (const auto group = colors->currentGroup()) group->selectItem(item);
    if (delegate_) delegate_->colorObjectChanged(color_);
}

void MVColorEditorRootController::colorPreviewTouchedDown(MVColorPreviewView& preview) {
    // Just the old preview takes a colour back, and only when it has one. It hands out a copy, so
    // later edits leave it unchanged and it can be clicked again.
    if (&preview != oldPreview_ || !preview.color()) return;
    const auto old = preview.color()->copyColor();
    if (standalone_) {
        // The tools hold the colour being edited: the old one goes back to
        // them the way a swatch does, or the tool would keep painting with
        // the edited colour while the screen showed the old one.
        const auto colors = MVColorsCollectionController::colorsContainer();
        if (const auto used = colors ? colors->setColorInCurrentTool(old) : nullptr) setColor(used);
    } else {
        setColor(old);
    }
    if (delegate_) delegate_->colorObjectChanged(color_);
}

void MVColorEditorRootController::dropColor(const std::shared_ptr<KivColorPresetItem>& color, const QPoint& global) {
    // The drop point is in screen coordinates and is mapped into the viewport first. A release
    // outside the swatches adds nothing; one inside adds a copy to the current group, so later
    // edits do not reach the new swatch.
    if (!color || !swatches_->viewport()->rect().contains(swatches_->viewport()->mapFromGlobal(global))) return;
    const auto colors = MVColorsCollectionController::colorsContainer();
    const auto group = colors ? colors->currentGroup() : nullptr;
    if (group) (void)group->addItem(color->copyColor());
}

std::vector<MVDroppable*> MVColorEditorRootController::droppableViewsArray() const { return {swatches_}; }
std::vector<MVDraggable*> MVColorEditorRootController::draggableViewsArray() const { return {swatches_}; }
std::shared_ptr<KivPresetContainer> MVColorEditorRootController::droppablePresetContainer() const {
    return MVColorsCollectionController::colorsContainer();
}

// --- View modes and sizes --------------------------------------------------------------------

void MVColorEditorRootController::setDefaultViewMode() {
    // Set before the mode is shown, because showCollectionView compares the new height with
    // bottomHeight_ and sizes the swatches when the two differ.
    bottomHeight_ = 2;
    switch (MVSettings::integerForKey(MVSettingColorEditorViewKey)) {
    case MVColorEditorController::Values: showValues(); break;
    case MVColorEditorController::Editor: showEditor(); break;
    default: showThumbnailsOnly(); break;
    }
}

void MVColorEditorRootController::showThumbnailsOnly() {
    MVSettings::setInteger(MVColorEditorController::ThumbnailsOnly, MVSettingColorEditorViewKey);
    showCollectionView();
    editor_->enableColorSliders(false);
}

void MVColorEditorRootController::showValues() {
    MVSettings::setInteger(MVColorEditorController::Values, MVSettingColorEditorViewKey);
    showCollectionView();
    editor_->enableColorSliders(true);
}

void MVColorEditorRootController::showEditor() {
    MVSettings::setInteger(MVColorEditorController::Editor, MVSettingColorEditorViewKey);
    showCollectionView();
    editor_->enableColorSliders(false);
    // The pictures are drawn in the Editor mode alone, so they are redrawn here once the setting
    // is in place.
    editor_->updateCells();
}

bool MVColorEditorRootController::canShowInfo() const {
    return MVSettings::integerForKey(MVSettingColorEditorViewKey) == MVColorEditorController::Editor;
}

// Gives the swatches what the other parts leave, and at least 1. For a panel 400 wide and 800 high
// that is 800 - 90 = 710 with thumbnails only, else 800 - 528 = 272. Outside the thumbnails mode
// the longer side counts, so a turned panel keeps the same height.
int MVColorEditorRootController::bottomHeight() const {
    if (MVSettings::integerForKey(MVSettingColorEditorViewKey) == MVColorEditorController::ThumbnailsOnly)
        return std::max(1, height() - kThumbnailsReserved);
    return std::max(1, std::max(width(), height()) - kReservedHeight);
}

void MVColorEditorRootController::showCollectionView() {
    // With thumbnails only the editor shrinks to its bar, which heads the screen.
    const bool thumbnailsOnly =
        MVSettings::integerForKey(MVSettingColorEditorViewKey) == MVColorEditorController::ThumbnailsOnly;
    // Comes ahead of the early return below, so that the limit follows the mode even when the
    // swatches' height does not change.
    editor_->setMaximumHeight(thumbnailsOnly ? 0 : QWIDGETSIZE_MAX);
    const int height = bottomHeight();
    if (height == bottomHeight_) return;
    bottomHeight_ = height;
    swatches_->setFixedHeight(height);
    // Applies the new geometry at once, so reloadData runs with the size the swatches now have.
    layout()->activate();
    swatches_->reloadData();
}

void MVColorEditorRootController::hideCollectionView() {
    // Remembering 1 makes the next showCollectionView see a changed height and restore the
    // swatches.
    bottomHeight_ = 1;
    swatches_->setFixedHeight(1);
    layout()->activate();
}

// --- Finishing -------------------------------------------------------------------------------

void MVColorEditorRootController::donePressed() {
    if (delegate_) {
        // The final colour is delivered before the close report, and the screen goes last. The
        // editor's Close button ends here too, since its cancelAction runs doneAction.
        delegate_->colorEditorChanged(color_);
        delegate_->colorEditorDidClose();
    }
    dismiss();
}

void MVColorEditorRootController::cancelPressed() {
    if (delegate_) delegate_->colorEditorDidClose();
    dismiss();
}

void MVColorEditorRootController::colorObjectChanged(const std::shared_ptr<KivColorPresetItem>& color) {
    if (delegate_) delegate_->colorObjectChanged(color);
}

void MVColorEditorRootController::colorPropertyChanged(const std::shared_ptr<KivColorPresetItem>& color) {
    if (delegate_) delegate_->colorPropertyChanged(color);
}

void MVColorEditorRootController::dismiss() {
    // Pushed on a page stack, the screen goes as a page does.
    if (auto* stack = dynamic_cast<MVNavigationController*>(parentWidget()); stack && stack->topViewController() == this) {
        stack->popViewControllerAnimated(true);
        return;
    }
    // Off a page stack the app controller gets the first try; plain hiding is the fallback when
    // there is none or it does not report a dismissal.
    MVAppController* app = MVAppController::sharedInstance();
    if (!app || !app->dismissControllerIfVisible(this)) hide();
}

void MVColorEditorRootController::showEvent(QShowEvent* event) {
    MVDragAndDropViewController::showEvent(event);
    // The old preview always shows the colour as it was when the screen was last shown.
    updateOldColor();
    swatches_->reloadData();
    showCollectionView();
}

void MVColorEditorRootController::resizeEvent(QResizeEvent* event) {
    MVDragAndDropViewController::resizeEvent(event);
    // The swatches' height depends on the panel's size, so it is worked out again.
    showCollectionView();
}

QWidget* MVColorEditorRootController::screenBar() const { return editor_->navigationBar(); }
