/*
 * Joins the brush preview, the editor pages and the brush collection in one panel and keeps them
 * on the same brush. A tap in the collection goes through didTapPresetItem() to the current tool
 * and then to setBrush(), which hands the tool's brush to the editor and the preview and returns
 * to the first page. The view mode lives in MVSettings, not in a member, so the layout methods
 * read it from there and a mode change must be stored before they run. Page changes in the
 * navigation stack arrive in pageChanged(), which shares out the height between pages and
 * collection.
 */
#include "app/panels/presets/MVBrushEditorRootController.h"

#include "app/controls/MVControlStyle.h"
#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVBrushEditorController.h"
#include "app/panels/presets/MVBrushPreviewImageView.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/panels/presets/MVPresetGroupsPopUpButton.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVSettings.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The parent owns the button through Qt's object tree, so callers need not delete it.
QToolButton* barButton(QWidget* parent, const QString& name, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    return button;
}

}  // namespace

MVBrushEditorRootController::MVBrushEditorRootController(QWidget* parent) : MVDragAndDropViewController(parent) {
    setObjectName(QStringLiteral("MVBrushEditorRootController"));
    // A child widget does not paint its Window colour by default; without this the palette set
    // below would have no visible effect.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, MVControlStyle::white(0.2));
    setPalette(palette);
    resize(PanelWidth, PanelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    backButton_ = barButton(this, QStringLiteral("backButton"), QStringLiteral("\u2039 Back"), QStringLiteral("Back"));
    // navigation_ is still null here. The lambda captures this and reads the member at the click,
    // when the constructor has long filled it.
    connect(backButton_, &QToolButton::clicked, this, [this] { navigation_->popViewControllerAnimated(false); });
    thumbnailsModeButton_ =
        barButton(this, QStringLiteral("thumbnailsModeButton"), QStringLiteral("Brushes"), QStringLiteral("Brushes only"));
    editorModeButton_ =
        barButton(this, QStringLiteral("editorModeButton"), QStringLiteral("Editor"), QStringLiteral("Brush settings"));
    // A click on a checkable button flips its state by itself, even on the mode already active;
    // updateBar() then sets both buttons from the stored mode.
    for (QToolButton* button : {thumbnailsModeButton_, editorModeButton_}) button->setCheckable(true);
    connect(thumbnailsModeButton_, &QToolButton::clicked, this, [this] { showThumbnailsOnly(); });
    connect(editorModeButton_, &QToolButton::clicked, this, [this] { showEditor(); });
    actionButton_ = barButton(this, QStringLiteral("actionButton"), {}, QStringLiteral("Import or export"));
    actionButton_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    addButton_ = barButton(this, QStringLiteral("addButton"), QStringLiteral("+"), QStringLiteral("Add or overwrite"));
    // The page is looked up at the click, so the button acts on whichever page is on top. A page
    // that is not a table controller ignores the click.
    connect(actionButton_, &QToolButton::clicked, this, [this] {
        if (auto* page = dynamic_cast<MVTableViewController*>(navigation_->topViewController()))
            page->importExportAction(actionButton_);
    });
    connect(addButton_, &QToolButton::clicked, this, [this] {
        if (auto* page = dynamic_cast<MVTableViewController*>(navigation_->topViewController()))
            page->addAction(addButton_);
    });
    bar->addWidget(backButton_);
    bar->addStretch();
    bar->addWidget(thumbnailsModeButton_);
    bar->addWidget(editorModeButton_);
    bar->addWidget(actionButton_);
    bar->addWidget(addButton_);
    layout->addLayout(bar);

    preview_ = new MVBrushPreviewImageView(this);
    preview_->setFixedHeight(PreviewHeight);
    layout->addWidget(preview_);

    navigation_ = new MVNavigationController(this);
    navigation_->setObjectName(QStringLiteral("editorNavigationController"));
    editor_ = new MVBrushEditorController;
    navigation_->pushViewController(editor_, false);
    // Connected after the first push on purpose: pageChanged() uses viewer_ and groupsBar_, which
    // are still null at this point.
    connect(navigation_, &QStackedWidget::currentChanged, this, [this] { pageChanged(); });
    layout->addWidget(navigation_);

    viewer_ = new MVGenericPresetViewerController(this);
    viewer_->setPresetContainer(KivPresetManager::sharedInstance()->brushesContainer());
    viewer_->setDelegate(this);
    viewer_->setCellBackgroundColor(MVControlStyle::white(0.23));
    // The stretch of 1 gives the collection the height left over. In the editor mode that is 684 -
    // 100 for the preview - 210 for the pages = 374, less the two bars.
    layout->addWidget(viewer_, 1);

    groupsBar_ = new QWidget(this);
    auto* groups = new QHBoxLayout(groupsBar_);
    groups->setContentsMargins(8, 4, 8, 4);
    groupsButton_ = new MVPresetGroupsPopUpButton(groupsBar_);
    groupsButton_->setDelegate(this);
    // The same container as the viewer's, so the group menu and the collection work on one
    // library.
    groupsButton_->setContainer(KivPresetManager::sharedInstance()->brushesContainer());
    auto* groupOptions = barButton(groupsBar_, QStringLiteral("groupOptionsButton"), QStringLiteral("\u2026"),
                                   QStringLiteral("Group options"));
    connect(groupOptions, &QToolButton::clicked, this, [this, groupOptions] { groupOptionsTapped(groupOptions); });
    groups->addWidget(groupsButton_);
    groups->addWidget(groupOptions);
    groups->addStretch();
    layout->addWidget(groupsBar_);

    // This waits until viewer_ and preview_ exist, since draggableViewsArray() uses both.
    watchDraggableViews();
    // The stored modes are applied after all widgets are made, because these calls reach the
    // navigation stack, viewer, preview, groups bar and mode buttons.
    setDefaultViewMode();
    setDefaultThumbnailMode();
    updateBar();
    // An explicitly hidden child is not shown along with its parent, so the panel stays away until
    // it is presented.
    hide();
}

MVBrushEditorRootController::~MVBrushEditorRootController() = default;

// The brush ------------------------------------------------------------------------------------

void MVBrushEditorRootController::setBrushQuiet(const std::shared_ptr<KivBrushPresetItem>& brush) {
    // Compares pointers, not contents: another copy of the same brush counts as a new brush.
    if (brush == brush_) return;
    brush_ = brush;
    editor_->setBrush(brush);
    preview_->setBrush(brush);
}

void MVBrushEditorRootController::setBrush(const std::shared_ptr<KivBrushPresetItem>& brush) {
    // Tested here as well, because the early return in setBrushQuiet() would not stop the pages
    // below from being popped.
    if (brush == brush_) return;
    setBrushQuiet(brush);
    while (navigation_->viewControllerCount() > 1) navigation_->popViewControllerAnimated(false);
    // In the editor mode the collection and the fixed page height are put back even if no page had
    // to be popped.
    if (MVSettings::integerForKey(MVSettingBrushEditorViewKey) == Editor) showCollectionView();
}

void MVBrushEditorRootController::presentForBrush(QWidget* sender, const std::shared_ptr<KivPresetItem>& brushItem) {
    // A null item and an item that is not a brush both give null here and fall back to a copy of
    // the library's current brush, so edits do not touch the library's own object.
    auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(brushItem);
    if (!brush)
        if (const auto brushes = MVBrushPageController::brushesContainer())
            if (const auto current = brushes->currentBrush()) brush = current->copyBrush();
    // With no library or no current brush either, the panel is not shown at all.
    if (!brush) return;
    // The brush is set before the panel appears, so the preview refresh in showEvent() already
    // works on it.
    setBrush(brush);
    MVAppController* app = MVAppController::sharedInstance();
    if (app) app->presentPanel(this, sender);
    else show();
    showInfo();
}

void MVBrushEditorRootController::didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) {
    const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(item);
    const auto brushes = MVBrushPageController::brushesContainer();
    if (!brush || !brushes) return;
    // The tool takes a copy; a tool without a brush leaves the edited brush as it is.
    if (const auto used = brushes->setBrushInCurrentTool(brush)) setBrush(used);
    // Selects the tapped library item, not the tool's copy, and does so even when the tool took no
    // brush.
    if (const auto group = brushes->currentGroup()) group->selectItem(item);
}

// Drag and drop ---------------------------------------------------------------------------------

std::vector<MVDroppable*> MVBrushEditorRootController::droppableViewsArray() const { return {viewer_->collectionView()}; }

// The preview can be dragged from but is not among the droppable views, so a brush goes from it
// into the collection and not the other way.
std::vector<MVDraggable*> MVBrushEditorRootController::draggableViewsArray() const {
    return {viewer_->collectionView(), preview_};
}

std::shared_ptr<KivPresetContainer> MVBrushEditorRootController::droppablePresetContainer() const {
    return KivPresetManager::sharedInstance()->brushesContainer();
}

bool MVBrushEditorRootController::canShowInfo() const {
    // False with thumbnails only, and false while a sub-page has taken the collection's room.
    return MVSettings::integerForKey(MVSettingBrushEditorViewKey) == Editor && isCollectionViewVisible();
}

double MVBrushEditorRootController::scrollRateForPointer(double y, double height) {
    // For a height of 600 the zone is 100. Then y = 550 gives (550 - 500) / 100 = 0.5 and y = 80
    // gives (80 - 30 - 100) / 100 = -0.5, while y from just above 130 to just below 500 gives 0.
    const double zone = height / 6;
    // An empty or not yet laid out collection has no height; returning here avoids a division by
    // zero.
    if (zone <= 0) return 0;
    const double lower = height - zone;
    // The rate is not capped: a pointer below the collection scrolls faster, so y = 650 at a
    // height of 600 gives 1.5.
    if (y >= lower) return (y - lower) / zone;
    if (y - 30 <= zone) return (y - 30 - zone) / zone;
    return 0;
}

void MVBrushEditorRootController::handleLongPress(MVLongPressRecognizer::State state, QPoint position) {
    QWidget* viewport = viewer_->collectionView()->viewport();
    // The position is in this panel's coordinates, while scrollRateForPointer() measures from the
    // top of the collection. mapFrom() requires this panel to be an ancestor of the viewport.
    const double y = viewport->mapFrom(this, position).y();
    const double height = viewport->height();
    MVDragAndDropViewController::handleLongPress(state, position);
    switch (state) {
    case MVLongPressRecognizer::State::Changed: setScrollRate(scrollRateForPointer(y, height)); break;
    // The rate is kept between calls, so it must go back to 0 when the press ends or is cancelled,
    // or scrollIfNeeded() would still move the collection.
    case MVLongPressRecognizer::State::Ended:
    case MVLongPressRecognizer::State::Cancelled: setScrollRate(0); break;
    default: break;
    }
}

void MVBrushEditorRootController::scrollIfNeeded() {
    // The bar keeps the offset between the top and the end of the content.
    QScrollBar* bar = viewer_->collectionView()->verticalScrollBar();
    // The cast drops the fraction: a rate of 0.5 moves 5 units, -0.5 moves -5, and anything
    // between -0.1 and 0.1 does not move at all.
    bar->setValue(bar->value() + int(10 * scrollRate()));
}

// Layout ----------------------------------------------------------------------------------------

void MVBrushEditorRootController::showCollectionView() {
    // Records that the collection is meant to be shown, not whether it is on screen; it is true
    // even while the whole panel is hidden.
    collectionVisible_ = true;
    const bool editor = MVSettings::integerForKey(MVSettingBrushEditorViewKey) == Editor;
    // With thumbnails only the collection takes the room under the preview.
    navigation_->setVisible(editor || navigation_->viewControllerCount() > 1);
    if (editor) {
        navigation_->setFixedHeight(EditorHeight);
    } else {
        // setFixedHeight() sets both the minimum and the maximum, so both must be released to let
        // the stack resize again.
        navigation_->setMinimumHeight(0);
        navigation_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    viewer_->show();
    viewer_->collectionView()->reloadData();
}

void MVBrushEditorRootController::hideCollectionView() {
    collectionVisible_ = false;
    viewer_->hide();
    // With thumbnails only the navigation stack may be hidden, so it is shown here or the sub-page
    // would stay invisible. The fixed height goes too, so the page can fill the room.
    navigation_->show();
    navigation_->setMinimumHeight(0);
    navigation_->setMaximumHeight(QWIDGETSIZE_MAX);
}

void MVBrushEditorRootController::showGroupsView() { groupsBar_->show(); }
void MVBrushEditorRootController::hideGroupsView() { groupsBar_->hide(); }

void MVBrushEditorRootController::showThumbnailsOnly() {
    // Stored first, since showCollectionView() and updateBar() read the mode back from the
    // settings.
    MVSettings::setInteger(ThumbnailsOnly, MVSettingBrushEditorViewKey);
    // Skipped while a sub-page is open; pageChanged() applies the new mode when the first page
    // returns.
    if (isCollectionViewVisible()) showCollectionView();
    preview_->setShowLabel(true);
    updateBar();
}

void MVBrushEditorRootController::showEditor() {
    MVSettings::setInteger(Editor, MVSettingBrushEditorViewKey);
    if (isCollectionViewVisible()) showCollectionView();
    preview_->setShowLabel(false);
    updateBar();
}

void MVBrushEditorRootController::setDefaultViewMode() {
    // Must be set before the mode is applied, because showEditor() and showThumbnailsOnly() lay
    // out the collection only when this is true.
    collectionVisible_ = true;
    // A stored value other than 1 counts as thumbnails only.
    if (MVSettings::integerForKey(MVSettingBrushEditorViewKey) == Editor) showEditor();
    else showThumbnailsOnly();
    showGroupsView();
}

void MVBrushEditorRootController::setThumbnailMode(int mode) {
    thumbnailMode_ = mode;
    MVSettings::setInteger(mode, MVSettingBrushEditorThumbnailKey);
    // Modes 0 and 1 become the viewer's modes 0 and 2. Other nonzero values also become 2,
    // although thumbnailMode_ and the setting keep the number given.
    viewer_->setViewMode(mode != 0 ? 2 : 0);
    viewer_->collectionView()->reloadData();
    // The preview takes the mode from the viewer, so both draw in the same one.
    preview_->setViewMode(viewer_->viewMode());
}

void MVBrushEditorRootController::setDefaultThumbnailMode() {
    // Goes through the setter, which writes the value just read back to the settings unchanged.
    setThumbnailMode(MVSettings::integerForKey(MVSettingBrushEditorThumbnailKey));
}

void MVBrushEditorRootController::pageChanged() {
    // A sub-page gets the collection's room; back on the first page it returns.
    if (navigation_->topViewController() == editor_) {
        showCollectionView();
        showGroupsView();
    } else {
        // This also clears collectionVisible_, which makes canShowInfo() false and keeps a mode
        // change from bringing the collection back over the sub-page.
        hideCollectionView();
        hideGroupsView();
    }
    updateBar();
}

void MVBrushEditorRootController::updateBar() {
    // The back button and the two mode buttons swap places: sub-pages show the first, the first
    // page shows the others. The action and add buttons stay on both.
    const bool first = navigation_->topViewController() == editor_;
    const bool editor = MVSettings::integerForKey(MVSettingBrushEditorViewKey) == Editor;
    backButton_->setVisible(!first);
    thumbnailsModeButton_->setVisible(first);
    editorModeButton_->setVisible(first);
    thumbnailsModeButton_->setChecked(!editor);
    editorModeButton_->setChecked(editor);
}

void MVBrushEditorRootController::showEvent(QShowEvent* event) {
    MVDragAndDropViewController::showEvent(event);
    // The layout is worked out again at each showing, from the page on top and the stored mode.
    pageChanged();
    const auto brushes = KivPresetManager::sharedInstance()->brushesContainer();
    // The group is loaded before the collection reloads, so that the cells are built from its
    // brushes.
    if (brushes) brushes->loadCurrentGroup();
    viewer_->collectionView()->reloadData();
    preview_->updateBrushPreview(true);
}
