/*
 * Shows the active document's layer stack as a tree of rows and turns clicks, sheet choices and
 * drops into calls on the image. The image is asked for anew through the provider at each use,
 * while the root group, the items by layer and a few flags are kept between calls. Commands change
 * the image; the layer tree notification then leads to layersChanged, which reloads the tree view,
 * and its data source calls build the rows afresh from the layers. The reload report that follows
 * settles selection mode, title and settings bar. A drop is validated first and accepted
 * afterwards, and the two steps share the dragged layer and a flag about group rows.
 */
#include "app/panels/layers/MVLayersController.h"

#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVArrayTableController.h"
#include "app/controls/MVNavigationController.h"
#include "app/controls/MVNumericField.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderNumerWideTableViewCell.h"
#include "app/panels/layers/MVClippingMaskCell.h"
#include "app/panels/layers/MVGroupLayersCell.h"
#include "app/panels/layers/MVLayerBlendingSettingsController.h"
#include "app/panels/layers/MVLayerCell.h"
#include "app/panels/layers/MVLayerFxImageView.h"
#include "app/panels/layers/MVLayerLockImageView.h"
#include "app/panels/layers/MVLayerLockMaskButton.h"
#include "app/panels/layers/MVLayerOpacitySettingsController.h"
#include "app/panels/layers/MVLayerEffectController.h"
#include "app/panels/layers/MVLayerEffectsController.h"
#include "app/panels/layers/MVLayerOptionsContoller.h"
#include "app/panels/layers/MVLayerPreviewImageView.h"
#include "app/panels/layers/MVLayerTreeItem.h"
#include "app/panels/layers/MVLayersNavController.h"
#include "app/panels/layers/treeview/MVTreeTableView.h"
#include "app/panels/layers/treeview/MVTreeView.h"
#include "app/panels/presets/MVBasicPresetCell.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "app/shell/MVSmartHidingFade.h"
#include "app/shell/UIViewControllerSmartHiding.h"
#include "engine/adjustments/KivAdjustment2.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivGroupMerger.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "foundation/KivObserver.h"
#include "platform/Color.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Opacity and enabled are looked up in the layer's own properties, blending in those of its fill
// effect.
const QString kOpacity = QStringLiteral("opacity");
const QString kEnabled = QStringLiteral("enabled");
const QString kBlending = QStringLiteral("blending");

// The thumbnail of a layer or mask row; none for a group row.
MVLayerPreviewImageView* previewOf(QWidget* cell) {
    // A dynamic_cast of a null pointer gives null, so callers may pass the result of cellForItem
    // without checking it first.
    if (auto* row = dynamic_cast<MVLayerCell*>(cell)) return row->previewImageView();
    if (auto* row = dynamic_cast<MVClippingMaskCell*>(cell)) return row->previewImageView();
    return nullptr;
}

}  // namespace

// The widgets are built first, then the observers, and the active image is taken up last, because
// that step already works on the tree view.
MVLayersController::MVLayersController(ImageProvider activeImage, QWidget* parent)
    : QWidget(parent), activeImage_(std::move(activeImage)), smartHidingFade_(std::make_unique<MVSmartHidingFade>()) {
    setObjectName(QStringLiteral("layersPanel"));
    setProperty("morvessanContainer", true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.25f, 0.25f, 0.25f));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    titleLabel_ = new QLabel(QStringLiteral("Layers"), this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setGeometry(0, 0, 300, 40);
    titleLabel_->setAlignment(Qt::AlignCenter);
    selectionTypeButton_ = new QToolButton(this);
    selectionTypeButton_->setObjectName(QStringLiteral("selectionTypeButton"));
    selectionTypeButton_->setText(QStringLiteral("Select"));
    connect(selectionTypeButton_, &QToolButton::clicked, this, [this] { changeSelectionType(); });
    bar->addStretch(1);
    bar->addWidget(titleLabel_);
    bar->addStretch(1);
    bar->addWidget(selectionTypeButton_);
    layout->addLayout(bar);

    layersTreeView_ = new MVTreeView(this);
    layersTreeView_->setObjectName(QStringLiteral("layersTreeView"));
    layersTreeView_->setRowHeight(RowHeight);
    layout->addWidget(layersTreeView_, 1);

    // The settings bar: the current layer's blend mode and opacity.
    layerBlendingSettingsController_ = new MVLayerBlendingSettingsController(this);
    layerOpacitySettingsController_ = new MVLayerOpacitySettingsController(this);
    // The button gets a callback instead of an image, so it asks for the active image when it
    // needs one and holds none from an earlier document.
    lockMaskButton_ = new MVLayerLockMaskButton([this] { return image(); }, this);
    connect(lockMaskButton_, &QPushButton::clicked, this, [this] { settingsAction(); });
    auto* settings = new QHBoxLayout;
    settings->setContentsMargins(0, 0, 0, 0);
    settings->addWidget(layerBlendingSettingsController_, 1);
    settings->addWidget(lockMaskButton_);
    layout->addLayout(settings);
    layout->addWidget(layerOpacitySettingsController_);
    buildToolbar(*layout);

    layersChangesObserver_ =
        KivObserver::observeNotification(KivImage3::LayerTreeDidChangeNotification, this,
                                         &MVLayersController::layersChangedNotification);
    documentDidBecomeActiveObserver_ =
        KivObserver::observeNotification(MVDocumentInterface::DidBecomeActiveNotification, this,
                                         &MVLayersController::documentDidBecomeActive);
    documentWillResignActiveObserver_ =
        KivObserver::observeNotification(MVDocumentInterface::WillResignActiveNotification, this,
                                         &MVLayersController::documentWillResignActive);
    documentDidLoadKivImageObserver_ =
        KivObserver::observeNotification(MVDocumentInterface::DidLoadKivImageNotification, this,
                                         &MVLayersController::documentDidLoadKivImage);
    // Sliders and number fields report to the same pair of handlers. Which control really hides
    // the panel is decided in controlDidStartEditing, from the sender.
    for (const QString& name : {MVSlider::DidStartDraggingNotification, MVNumericField::DidStartEditingNotification})
        smartHidingObservers_.push_back(
            KivObserver::observeNotification(name, this, &MVLayersController::controlDidStartEditing));
    for (const QString& name : {MVSlider::DidEndDraggingNotification, MVNumericField::DidEndEditingNotification})
        smartHidingObservers_.push_back(
            KivObserver::observeNotification(name, this, &MVLayersController::controlDidEndEditing));
    // Runs the activation path directly for a document that is already active when the panel is
    // made, instead of waiting for the next activation notice.
    imageDidBecomeActive();
    calculateContentSize();
}

// The tree view is a child widget, so QWidget's destructor deletes it after this class's members
// are gone. Its links back to the panel have to be cut here, while the panel is still whole.
MVLayersController::~MVLayersController() {
    layersTreeView_->cleanup();
    layersTreeView_->setDataSource(nullptr);
    layersTreeView_->setDelegate(nullptr);
}

// Null when no provider was given or when the provider has no image; callers have to handle both
// the same way.
std::shared_ptr<KivImage3> MVLayersController::image() const { return activeImage_ ? activeImage_() : nullptr; }

// Fills in the root group only when none is held, so a call for a panel that already follows a
// document keeps its state. The flag set at the end is what smartHiding asks for, and close clears
// it again.
void MVLayersController::initLayers() {
    if (!rootLayers_) {
        if (const auto shown = image()) rootLayers_ = shown->rootLayers();
        calculateContentSize();
    }
    layerControllerIsVisible_ = true;
}

// --- The document ------------------------------------------------------------------------------------

void MVLayersController::imageDidBecomeActive() {
    // Subscribes again first, because the thumbnail notices come through the image's own
    // notification center and the previous subscription belongs to another image.
    observeThumbnailRefresh();
    const auto shown = image();
    rootLayers_ = shown ? std::static_pointer_cast<KivGroupMerger>(shown->rootLayers()) : nullptr;
    layersTreeView_->setDelegate(this);
    layersTreeView_->setDataSource(this);
    // The panel, its table and the table's lines in white 0.25; a selected row a shade lighter.
    layersTreeView_->treeTableView()->setStyleSheet(
        QStringLiteral("QTreeView { background-color: rgb(64, 64, 64); border: none; }"
                       "QTreeView::item:selected { background-color: rgb(96, 96, 96); }"));
    // Makes the next reload report scroll to the last selected layer, once for this activation.
    documentChanged_ = true;
}

// The old subscription is dropped before the image is checked, so with no image the panel does not
// go on listening to the previous one.
void MVLayersController::observeThumbnailRefresh() {
    canvasChangesObserver_.reset();
    const auto shown = image();
    if (!shown) return;
    canvasChangesObserver_ = KivObserver::observeNotification(
        KivCanvas::LayerThumbnailRefreshNotification, this, &MVLayersController::canvasChanged, nullptr,
        shown->notificationCenter());
}

// Takes the panel off its document: first the references to layers, then the tree view's links to
// the panel, then the tree view's contents. imageDidBecomeActive sets the links again.
void MVLayersController::detach() {
    canvasChangesObserver_.reset();
    // With no root group the selection counts as empty in updateButtonsAndSelection and
    // configureSettingsToolbar, even if the provider still returns an image.
    rootLayers_.reset();
    items_.clear();
    layersTreeView_->cleanup();
    layersTreeView_->setDelegate(nullptr);
    layersTreeView_->setDataSource(nullptr);
    layersTreeView_->clean();
    // The two cells are disabled directly, as no reload report can reach configureSettingsToolbar
    // once the delegate is cut.
    layerBlendingSettingsController_->blendingCell()->setEnabled(false);
    layerOpacitySettingsController_->opacityCell()->setEnabled(false);
    updateSize();
}

void MVLayersController::layersChangedNotification(const Notification&) { layersChanged(); }

void MVLayersController::documentDidBecomeActive(const Notification&) { imageDidBecomeActive(); }

void MVLayersController::documentWillResignActive(const Notification&) { detach(); }

void MVLayersController::documentDidLoadKivImage(const Notification& notification) {
    // Only the active document's image is shown.
    const auto controller = MVDocumentControllerInterface::shared();
    const auto active = controller ? controller->activeDocument() : nullptr;
    // The sender is compared by address. The cast picks the address of the MVDocumentInterface
    // part, which can differ from that of the whole object when a class has several bases.
    if (!active || notification.sender() != static_cast<const MVDocumentInterface*>(active.get())) return;
    imageDidBecomeActive();
    layersChanged();
}

// The common answer to a changed layer tree: prune the items, reload the rows, then adjust the
// size. Pruning comes first so that the reload does not meet items whose layers are gone.
void MVLayersController::layersChanged() {
    // Items of layers that are gone are dropped.
    for (auto it = items_.begin(); it != items_.end();) {
        // The key is a bare address that may belong to a freed layer, so it is only compared and
        // never dereferenced. The item's weak reference tells whether the layer still lives.
        const auto* item = static_cast<const MVLayerTreeItem*>(it->second.get());
        // erase returns the position after the removed entry, so the loop continues without
        // touching an invalid iterator.
        it = item->standsFor(it->first) ? std::next(it) : items_.erase(it);
    }
    layersTreeView_->reloadData();
    updateSize();
    // For an empty tree the follow-up is run from here, so that title, selection mode and settings
    // cells are brought up to date without depending on the tree view's own report.
    if (!rootLayers_ || rootLayers_->mergersArray().empty()) treeViewDidReloaded(*layersTreeView_);
}

// Selection mode is settled before the settings bar is filled. The scroll happens on the first
// report after an activation; later reloads leave the scroll position to the tree view.
void MVLayersController::treeViewDidReloaded(MVTreeView& treeView) {
    updateButtonsAndSelection();
    configureSettingsToolbar();
    if (!documentChanged_) return;
    // Cleared before the layer is looked up, so a document without a selected layer uses up its
    // one scroll as well.
    documentChanged_ = false;
    if (const auto shown = image())
        if (const auto last = shown->lastSelectedLayer()) treeView.scrollToItem(itemForMerger(last));
}

// Fits the tree's mode to the number of selected layers. With 3 selected in single mode, the first
// test turns multiple mode on, the second shows "Selected: 3", and since 3 is not below 2 the mode
// stays. With 1 selected in multiple mode, the mode is turned off.
void MVLayersController::updateButtonsAndSelection() {
    const auto shown = image();
    const std::size_t selected = shown && rootLayers_ ? shown->selectedLayers().size() : 0;
    // changeSelectionMode flips the mode and takes no target, so the current mode has to be tested
    // before each call.
    if (!layersTreeView_->allowsMultipleSelection() && selected >= 2) changeSelectionMode(false);
    if (layersTreeView_->allowsMultipleSelection()) {
        updateControllerTitle(true);
        // Passes true so that a row that must be selected again is marked from a timer and not
        // within the reload report.
        if (selected < 2) changeSelectionMode(true);
    }
}

void MVLayersController::updateControllerTitle(bool selecting) {
    const auto shown = image();
    if (selecting) {
        const std::size_t count = shown ? shown->selectedLayers().size() : 0;
        titleLabel_->setText(QStringLiteral("Selected: %1").arg(count));
        titleLabel_->setStyleSheet(QStringLiteral("color: white;"));
    } else {
        titleLabel_->setText(QStringLiteral("Layers"));
        titleLabel_->setStyleSheet(QStringLiteral("color: rgb(204, 204, 204);"));
    }
    // The width does not follow the text, so "Layers" and "Selected: 12" take the same room
    // between the two stretches.
    titleLabel_->setFixedWidth(100);
}

// Ties the settings bar to the last selected layer. Blend mode comes from the fill effect's
// properties and opacity from the layer's own, so each has its own null checks. Without such a
// layer both cells are disabled and keep what they showed.
void MVLayersController::configureSettingsToolbar() {
    const auto shown = image();
    const auto last = shown && rootLayers_ ? shown->lastSelectedLayer() : nullptr;
    MVBasicPresetCell* blending = layerBlendingSettingsController_->blendingCell();
    MVSliderNumerWideTableViewCell* opacity = layerOpacitySettingsController_->opacityCell();
    blending->setEnabled(last != nullptr);
    opacity->setEnabled(last != nullptr);
    if (!last) return;
    const auto fill = last->effects() ? last->effects()->fillEffect() : nullptr;
    if (const auto mode = fill && fill->properties() ? fill->properties()->propertyForKey(kBlending) : nullptr) {
        // The blend modes are the option list of the property.
        if (!mode->dataObj()) mode->setDataObj(KivPresetManager::sharedInstance()->layerBlendingsContainer());
        blending->configureFromProperty(mode);
    }
    if (last->properties()) opacity->configureFromProperty(last->properties()->propertyForKey(kOpacity));
}

MVSlider* MVLayersController::opacitySlider() const {
    return layerOpacitySettingsController_->opacityCell()->slider();
}

// The layer's overall switch is tested before the single effects: a layer with effects turned off
// as a whole gives EffectsOff, even when one of them is enabled by itself. With the switch on but
// no single effect enabled, the row looks like one without effects.
int MVLayersController::effectCodeForLayer(const KivMerger& layer) {
    if (!layer.hasEffects()) return MVLayerSimpleCell::EffectNone;
    if (!layer.areEffectsEnabled()) return MVLayerSimpleCell::EffectsOff;
    return layer.hasAnyEffectEnabled() ? MVLayerSimpleCell::EffectEnabled : MVLayerSimpleCell::EffectNone;
}

// Groups and layers without effects count as unlocked, whatever their lock flags say. The pair of
// locks is tested before the single ones, since either single test would also match a layer that
// has both.
std::int64_t MVLayersController::lockTypeWithLayer(const KivMerger& layer) {
    if (layer.isGroupMergerType() || !layer.hasEffects()) return MVLayerSimpleCell::LockNone;
    const bool transparency = layer.isTransparencyLocked();
    const bool position = layer.isPositionLocked();
    if (transparency && position) return MVLayerSimpleCell::LockAll;
    if (position) return MVLayerSimpleCell::LockPosition;
    if (transparency) return MVLayerSimpleCell::LockTransparency;
    return MVLayerSimpleCell::LockNone;
}

// The side length and the screen scale are passed separately, so the size on the panel stays the
// same on screens of different density.
QImage MVLayersController::thumbnailImageForLayer(KivMerger& layer) {
    return layer.thumbnailWithSize(CGSizeMake(ThumbnailSide, ThumbnailSide), MainScreen::scale(),
                                   Color::clearColor());
}

// Gives the one item that stands for a layer, making it at first use. The index operator inserts
// an empty slot for an unknown layer, and the reference lets the new item fill that slot without a
// second lookup.
MVTreeItemPtr MVLayersController::itemForMerger(const std::shared_ptr<KivMerger>& merger) {
    if (!merger) return nullptr;
    auto& item = items_[merger.get()];
    const auto* known = static_cast<const MVLayerTreeItem*>(item.get());
    // An entry can be left from a freed layer whose address a new layer has taken over. standsFor
    // fails for it because its weak reference has expired, so the entry is replaced.
    if (!known || !known->standsFor(merger.get())) item = std::make_shared<MVLayerTreeItem>(merger);
    return item;
}

// A null item means the root, which itself may be null while no document is shown. A layer that is
// not a group also gives null, so callers that must tell the cases apart have to test the item.
std::shared_ptr<KivGroupMerger> MVLayersController::groupOfItem(const MVTreeItemPtr& item) const {
    if (!item) return rootLayers_;
    const auto merger = MVLayerTreeItem::mergerOf(item);
    return merger && merger->isGroupMergerType() ? std::static_pointer_cast<KivGroupMerger>(merger) : nullptr;
}

// The list is a copy, so reversing it leaves the group's own order alone. Children stored as A, B,
// C from the bottom come out as rows C, B, A; row r is stored index count - 1 - r.
KivImage3::MergerList MVLayersController::sortedChildrenOfItem(const MVTreeItemPtr& item) const {
    const auto group = groupOfItem(item);
    if (!group) return {};
    KivImage3::MergerList children = group->mergersArray();
    // Children are kept bottom first; the rows show the top of the stack first.
    std::reverse(children.begin(), children.end());
    return children;
}

// The position counts from the top, as the rows do, and is -1 when the layer is not among its
// parent's children. A top-level item has a null parent, which leads to the root's children.
std::int64_t MVLayersController::childIndexForItem(const MVTreeItemPtr& item) {
    const auto merger = MVLayerTreeItem::mergerOf(item);
    const auto siblings = sortedChildrenOfItem(layersTreeView_->parentForItem(item));
    const auto found = std::find(siblings.begin(), siblings.end(), merger);
    return found == siblings.end() ? -1 : static_cast<std::int64_t>(found - siblings.begin());
}

// --- Rows ----------------------------------------------------------------------------------------------

std::int64_t MVLayersController::treeViewNumberOfChildrenOfItem(MVTreeView&, const MVTreeItemPtr& item) {
    // A null item must get past this test, as it asks for the number of top-level rows.
    if (item && !groupOfItem(item)) return 0;
    return static_cast<std::int64_t>(sortedChildrenOfItem(item).size());
}

// Child 0 is the top of the stack. The index is checked against the present children, so one from
// before a change gives null instead of reading past the end.
MVTreeItemPtr MVLayersController::treeViewChildOfItem(MVTreeView&, std::int64_t child, const MVTreeItemPtr& item) {
    const auto children = sortedChildrenOfItem(item);
    if (child < 0 || child >= static_cast<std::int64_t>(children.size())) return nullptr;
    return itemForMerger(children[static_cast<std::size_t>(child)]);
}

// Builds a new row widget at each call and hands it to the tree view without a parent. A gone
// layer gives null. All values shown are read from the layer now, so a later change needs a reload
// or an explicit update of the cell.
QWidget* MVLayersController::treeViewCellForItem(MVTreeView& treeView, const MVTreeItemPtr& item) {
    const auto layer = MVLayerTreeItem::mergerOf(item);
    if (!layer) return nullptr;
    const std::int64_t level = treeView.levelForCellForItem(item);
    const bool visible = layer->isEnabled();
    const int effect = effectCodeForLayer(*layer);
    const bool selected = layer->isSelected();
    // Carries the document's selection over to the rows while they are being made, as new rows do
    // not know it.
    if (selected) treeView.selectRowForItem(item);

    if (layer->isGroupMergerType()) {
        auto* cell = new MVGroupLayersCell;
        cell->setObjectName(QStringLiteral("groupLayersCell"));
        cell->setInfoHandler([this](MVLayerSimpleCell& row) { showLayerOptionsForCell(row); });
        cell->setDelegate(this);
        cell->fxView()->setDelegate(this);
        const auto* group = dynamic_cast<const KivLayersGroup*>(layer.get());
        // A group that is not a KivLayersGroup has no expanded state to read and is shown closed.
        cell->updateLayoutWithTitle(layer->name(), level, visible, effect, group && group->isExpanded());
        return cell;
    }
    const std::int64_t lock = lockTypeWithLayer(*layer);
    // Wires what both cell classes have in common; it is generic because they are separate types
    // with members of the same names. The layer is captured by reference, which holds because the
    // lambda runs only within this call. The stored info handler captures just the panel.
    const auto wired = [this, selected, &layer](auto* cell, const char* identifier) {
        cell->setObjectName(QLatin1String(identifier));
        cell->setInfoHandler([this](MVLayerSimpleCell& row) { showLayerOptionsForCell(row); });
        cell->setDelegate(this);
        cell->previewImageView()->setDelegate(this);
        cell->fxView()->setDelegate(this);
        cell->lockView()->setDelegate(this);
        cell->previewImageView()->active(selected);
        cell->previewImageView()->setImage(thumbnailImageForLayer(*layer));
        return cell;
    };
    // Both kinds of mask use the same cell class; the last argument tells them apart. A layer that
    // answers yes to both questions is shown as a clipping mask.
    if (layer->isClippingMask() || layer->isMask()) {
        auto* cell = wired(new MVClippingMaskCell, "clippingMaskCell");
        cell->updateLayoutWithTitle(layer->name(), level, visible, effect, lock,
                                    layer->isClippingMask() ? MVClippingMaskCell::ClippingMask
                                                            : MVClippingMaskCell::LayerMask);
        return cell;
    }
    auto* cell = wired(new MVLayerCell, "layerCell");
    cell->updateLayoutWithTitle(layer->name(), level, visible, effect, lock);
    return cell;
}

std::optional<double> MVLayersController::treeViewHeightForRowForItem(MVTreeView&, const MVTreeItemPtr&) {
    // All rows share one height, and the drop line below a bottom group relies on that when it
    // multiplies the row count by a row height.
    return RowHeight;
}

// Whether a group is open is kept in the group itself, so a rebuilt tree opens the same rows
// again. expandGroupCellButtonTapped changes that state.
bool MVLayersController::treeViewShouldExpandRowForItem(MVTreeView&, const MVTreeItemPtr& item) {
    const auto* group = dynamic_cast<const KivLayersGroup*>(MVLayerTreeItem::mergerOf(item).get());
    return group && group->isExpanded();
}

void MVLayersController::setActiveCell(QWidget* cell, bool active) {
    if (MVLayerPreviewImageView* preview = previewOf(cell)) preview->active(active);
}

// In multiple mode the clicked layer joins the selection, and cell, title and settings bar are
// updated here one by one. In single mode the image makes the layer its active one, and this
// method updates nothing itself.
void MVLayersController::treeViewDidSelectRowForItem(MVTreeView& treeView, const MVTreeItemPtr& item) {
    // Marks the change as a mere row selection, so updateSize leaves the preferred size alone
    // until a command clears the flag.
    isChangeSelectRow_ = true;
    const auto layer = MVLayerTreeItem::mergerOf(item);
    const auto shown = image();
    if (!layer || !shown) return;
    if (treeView.allowsMultipleSelection()) {
        layer->select();
        setActiveCell(treeView.cellForItem(item), true);
        updateControllerTitle(true);
        configureSettingsToolbar();
    } else {
        shown->activateMerger(layer);
    }
}

// In single mode nothing happens here: the layer change is made by the select report for the newly
// chosen row, through activateMerger.
void MVLayersController::treeViewDidDeselectRowForItem(MVTreeView& treeView, const MVTreeItemPtr& item) {
    isChangeSelectRow_ = true;
    if (!treeView.allowsMultipleSelection()) return;
    const auto layer = MVLayerTreeItem::mergerOf(item);
    if (!layer) return;
    layer->deselect();
    setActiveCell(treeView.cellForItem(item), false);
    updateControllerTitle(true);
    configureSettingsToolbar();
}

void MVLayersController::canvasChanged(const Notification&) {
    // Only the selected rows get a new thumbnail; the pictures of other rows are not rendered
    // again on each canvas change. The cell may be missing for a row, which previewOf turns into a
    // null preview.
    for (const auto& item : layersTreeView_->itemsForSelectedRows()) {
        const auto layer = MVLayerTreeItem::mergerOf(item);
        QWidget* cell = layersTreeView_->cellForItem(item);
        // Group rows have no thumbnail.
        if (MVLayerPreviewImageView* preview = previewOf(cell); layer && preview)
            preview->setImage(thumbnailImageForLayer(*layer));
    }
}

// --- The rows' reports ---------------------------------------------------------------------------------

void MVLayersController::visibleLayer(QWidget& cell) {
    // The cell is mapped back to its layer through the tree view, so the cell itself needs no
    // reference to a layer. The new value is the opposite of the layer's current state, not of
    // what the row shows.
    const auto layer = MVLayerTreeItem::mergerOf(layersTreeView_->itemForCell(&cell));
    if (!layer || !layer->properties()) return;
    layer->properties()->setBool(!layer->isEnabled(), kEnabled);
}

void MVLayersController::visibleCellButtonTapped(MVLayerCell& cell) { visibleLayer(cell); }
void MVLayersController::visibleGroupCellButtonTapped(MVGroupLayersCell& cell) { visibleLayer(cell); }
void MVLayersController::visibleClippingMaskCellButtonTapped(MVClippingMaskCell& cell) { visibleLayer(cell); }

void MVLayersController::expandGroupCellButtonTapped(MVGroupLayersCell& cell) {
    // Opening or closing a group is more than a row selection, so the next updateSize may compute
    // the size again.
    isChangeSelectRow_ = false;
    const MVTreeItemPtr item = layersTreeView_->itemForCell(&cell);
    auto group = std::dynamic_pointer_cast<KivLayersGroup>(MVLayerTreeItem::mergerOf(item));
    if (!group) return;
    // The direction follows what the tree shows, and only the group is changed. The rows follow
    // when treeViewShouldExpandRowForItem reads the group's state.
    if (layersTreeView_->isCellForItemExpanded(item))
        group->deexpand();
    else
        group->expand();
}

// Only an adjustment layer's thumbnail answers a double click: its editing starts and the panel goes.
void MVLayersController::previewImageDoubleClicked(MVLayerPreviewImageView&) {
    const auto shown = image();
    // The layer comes from the image's active layer, not from the view that was clicked.
    const auto active = shown ? shown->activeLayer() : nullptr;
    if (!active || !active->isAdjustmentType()) return;
    if (MVAppController* app = MVAppController::sharedInstance()) app->editAdjustmentLayer(shown);
    close();
}

// The sheet acts on the selection, not on the row whose icon was clicked.
void MVLayersController::fxClicked(MVLayerFxImageView& view) {
    const auto shown = image();
    if (shown && shown->lastSelectedLayer() && shown->canEditEffects()) layerEffects(&view);
}

void MVLayersController::lockClicked(MVLayerLockImageView&) {
    const auto shown = image();
    const auto last = shown ? shown->lastSelectedLayer() : nullptr;
    // Without a lock on the last selected layer the icon does nothing; the settings button opens
    // the same sheet with no such condition.
    if (last && (last->isTransparencyLocked() || last->isPositionLocked())) settingsAction();
}

// --- Commands ------------------------------------------------------------------------------------------

void MVLayersController::buildToolbar(QBoxLayout& layout) {
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    // Makes a button owned by the panel and appends it to the bar at once, so the order of the
    // calls below is the order on screen.
    const auto button = [this, bar](const char* name, const QString& text, const QString& tip) {
        auto* made = new QToolButton(this);
        made->setObjectName(QLatin1String(name));
        made->setText(text);
        made->setToolTip(tip);
        bar->addWidget(made);
        return made;
    };
    addLayerButton_ = button("addLayerButton", QStringLiteral("+"), QStringLiteral("Add Layer"));
    groupButtonItem_ = button("groupButtonItem", QStringLiteral("Group"), QStringLiteral("Group and Mask"));
    mergeButtonItem_ = button("mergeButtonItem", QStringLiteral("Merge"), QStringLiteral("Merge Layers"));
    fxButtonItem_ = button("fxButtonItem", QStringLiteral("fx"), QStringLiteral("Layer Effects"));
    adjustmentButtonItem_ = button("adjustmentButtonItem", QStringLiteral("Adj"), QStringLiteral("Add Adjustment Layer"));
    // The stretch stands before the delete button is made, which pushes that button to the far
    // end, away from the others.
    bar->addStretch(1);
    deleteButtonItem_ = button("deleteButtonItem", QStringLiteral("Delete"), QStringLiteral("Delete Layers"));
    layout.addLayout(bar);
    connect(addLayerButton_, &QToolButton::clicked, this, [this] { insertEmptyLayer(); });
    connect(deleteButtonItem_, &QToolButton::clicked, this, [this] { deleteLayer(); });
    connect(groupButtonItem_, &QToolButton::clicked, this, [this] { addLayersGroupAction(groupButtonItem_); });
    connect(mergeButtonItem_, &QToolButton::clicked, this, [this] { mergeLayerAction(mergeButtonItem_); });
    connect(fxButtonItem_, &QToolButton::clicked, this, [this] { layerEffects(fxButtonItem_); });
    connect(adjustmentButtonItem_, &QToolButton::clicked, this, [this] { addAdjustmentLayer(adjustmentButtonItem_); });
}

// Keeps one sheet open at a time: the previous one is closed before the new one is recorded and
// popped up at the sender. Presenting the recorded sheet again does not close it, and null merely
// closes what is open.
MVLayerActionSheet* MVLayersController::presentSheet(MVLayerActionSheet* sheet, QWidget* sender) {
    if (presentedSheet_ && presentedSheet_ != sheet) presentedSheet_->close();
    presentedSheet_ = sheet;
    if (sheet) sheet->popupAt(sender);
    return sheet;
}

// Wraps an operation for a sheet entry. The image is looked up when the entry runs and held for
// the length of the call; with no image the entry does nothing. mergeLayerAction ties its entries
// to the image at opening instead.
std::function<void()> MVLayersController::onActiveImage(ImageOperation operation) {
    // The document active when the entry is chosen.
    return [this, operation] {
        if (const auto current = image()) operation(*current);
    };
}

void MVLayersController::insertEmptyLayer() {
    // The number of rows is about to change, so the size must not be held back by an earlier row
    // click.
    isChangeSelectRow_ = false;
    if (const auto shown = image()) (void)shown->addEmptyLayer();
}

void MVLayersController::deleteLayer() {
    isChangeSelectRow_ = false;
    if (const auto shown = image()) shown->deleteSelectedLayers();
}

// The entries depend on the selection at opening. One selected group gives "Duplicate Group" and
// "Add Group"; three selected layers give "Duplicate Layers" and "Group Selected Layers". With
// nothing selected the duplicate entry is left out.
void MVLayersController::addLayersGroupAction(QWidget* sender) {
    const auto shown = image();
    const std::size_t count = shown ? shown->selectedLayers().size() : 0;
    const auto last = shown ? shown->lastSelectedLayer() : nullptr;
    auto* sheet = new MVLayerActionSheet(QString(), this);
    const auto act = [this](ImageOperation operation) { return onActiveImage(operation); };
    if (shown && shown->hasSelectedLayers()) {
        const QString title = count != 1              ? QStringLiteral("Duplicate Layers")
                              : last && last->isGroupMergerType() ? QStringLiteral("Duplicate Group")
                                                                   : QStringLiteral("Duplicate Layer");
        sheet->addEntry(title, act([](KivImage3& at) { at.duplicateSelectedLayers(); }));
    }
    if (count < 2)
        sheet->addEntry(QStringLiteral("Add Group"), act([](KivImage3& at) { (void)at.addLayersGroup(true); }));
    else
        sheet->addEntry(QStringLiteral("Group Selected Layers"), act([](KivImage3& at) { (void)at.groupLayers(); }));
    // The sender may be deleted while the sheet is open. The QPointer then turns null, so the mask
    // sheet receives a null sender and not a dangling one.
    const QPointer<QWidget> anchor(sender);
    sheet->addEntry(QStringLiteral("Add Mask"), [this, anchor] { addMaskAction(anchor); });
    sheet->addCancel();
    presentSheet(sheet, sender);
}

// Offers just the mask operations the image allows now; when it allows none, the sheet holds only
// its cancel entry.
void MVLayersController::addMaskAction(QWidget* sender) {
    const auto shown = image();
    auto* sheet = new MVLayerActionSheet(QString(), this);
    const auto act = [this](ImageOperation operation) { return onActiveImage(operation); };
    if (shown && shown->canMaskRevealAll())
        sheet->addEntry(QStringLiteral("Reveal All"), act([](KivImage3& at) { at.maskRevealAll(); }));
    if (shown && shown->canMaskHideAll())
        sheet->addEntry(QStringLiteral("Hide All"), act([](KivImage3& at) { at.maskHideAll(); }));
    if (shown && shown->canMaskRevealSelection())
        sheet->addEntry(QStringLiteral("Reveal Selection"), act([](KivImage3& at) { at.maskRevealSelection(); }));
    if (shown && shown->canMaskHideSelection())
        sheet->addEntry(QStringLiteral("Hide Selection"), act([](KivImage3& at) { at.maskHideSelection(); }));
    sheet->addCancel();
    presentSheet(sheet, sender);
}

void MVLayersController::mergeLayerAction(QWidget* sender) {
    const auto shown = image();
    const bool down = shown && shown->canMergeDown();
    const bool group = shown && shown->canMergeGroup();
    const bool selected = shown && shown->canMergeSelected();
    const bool visible = shown && shown->canMergeVisible();
    // Decides how the sheet reads. When no merge is possible it has no action, its title asks for
    // a selection, and the closing entry says "OK" in place of "Cancel".
    const bool mergeable = down || group || selected || visible;
    auto* sheet = new MVLayerActionSheet(
        mergeable ? QStringLiteral("Merge Layers") : QStringLiteral("Select Layers to Merge"), this);
    // The entries act on the document that was active when the sheet opened.
    const std::weak_ptr<KivImage3> opened = shown;
    // The weak reference keeps an open sheet from holding a closed document in memory. If the
    // image is gone when an entry is chosen, nothing happens.
    const auto act = [opened](ImageOperation operation) {
        return [opened, operation] {
            if (const auto at = opened.lock()) operation(*at);
        };
    };
    if (down) sheet->addEntry(QStringLiteral("Merge Down"), act([](KivImage3& at) { at.mergeDown(); }));
    if (group) sheet->addEntry(QStringLiteral("Merge Group"), act([](KivImage3& at) { at.mergeGroup(); }));
    if (selected) sheet->addEntry(QStringLiteral("Merge Selected"), act([](KivImage3& at) { at.mergeSelected(); }));
    if (visible) sheet->addEntry(QStringLiteral("Merge Visible"), act([](KivImage3& at) { at.mergeVisible(); }));
    sheet->addCancel(mergeable ? QStringLiteral("Cancel") : QStringLiteral("OK"));
    presentSheet(sheet, sender);
}

void MVLayersController::layerEffects(QWidget* sender) {
    const auto shown = image();
    auto* sheet = new MVLayerActionSheet(QStringLiteral("Layer Effects"), this);
    const auto act = [this](ImageOperation operation) { return onActiveImage(operation); };
    if (shown && shown->canEditEffects()) {
        // The entry outlives this call, so it checks through the QPointer that the panel still
        // exists before it looks for the navigation.
        const QPointer<MVLayersController> self(this);
        sheet->addEntry(QStringLiteral("Edit Effects..."), [self] {
            if (!self) return;
            if (MVLayersNavController* navigation = self->layersNavController())
                (void)navigation->presentLayerEffects(self.data());
        });
    }
    // Enabling takes precedence, so at most one of the two entries appears. If the image allows
    // both, as a mixed selection might, only "Enable Effects" is offered.
    const bool enable = shown && shown->canEnableEffects();
    if (enable) sheet->addEntry(QStringLiteral("Enable Effects"), act([](KivImage3& at) { at.enableEffects(); }));
    if (shown && !enable && shown->canDisableEffects())
        sheet->addEntry(QStringLiteral("Disable Effects"), act([](KivImage3& at) { at.disableEffects(); }));
    if (shown && shown->canPasteEffects())
        sheet->addEntry(QStringLiteral("Paste Effects"), act([](KivImage3& at) { at.pasteEffects(); }));
    if (shown && shown->canCopyEffects())
        sheet->addEntry(QStringLiteral("Copy Effects"), act([](KivImage3& at) { at.copyEffects(); }));
    if (shown && shown->canClearEffects())
        sheet->addEntry(QStringLiteral("Clear Effects"), act([](KivImage3& at) { at.clearEffects(); }));
    if (shown && shown->canRasterizeEffects())
        sheet->addEntry(QStringLiteral("Rasterize Effects"), act([](KivImage3& at) { at.rasterizeEffects(); }));
    sheet->addCancel();
    presentSheet(sheet, sender);
}

void MVLayersController::addAdjustmentLayer(QWidget* sender) {
    (void)sender;
    // A chooser still open is closed before its successor is made. WA_DeleteOnClose below makes
    // closing delete the widget, so repeated use does not pile up hidden choosers.
    if (adjustmentChooser_) adjustmentChooser_->close();
    auto* chooser = new MVArrayNavController(this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    MVArrayTableController* list = chooser->rootChooser();
    // The choice comes back through didSelectItem, which reads the "uniqId" of the chosen entry.
    list->setDelegate(this);
    list->setTitle(QStringLiteral("Add Adjustment Layer"));
    list->setItems(KivAdjustment2::getDictsWithSections(true, true));
    list->setEditable(false);
    list->setUpdatePreferredContentSize(false);
    list->setShowCancelButton(true);
    list->setDismissAfterSelect(true);
    // Shown over the panel, in its place.
    chooser->setGeometry(rect());
    // A child added to a widget that is already visible stays hidden until it is shown, and
    // raising it puts it above the tree view and the bars.
    chooser->show();
    chooser->raise();
    adjustmentChooser_ = chooser;
}

// An entry without "uniqId", or a choice made with no image, is ignored and leaves the panel open.
// Otherwise the panel closes after the id has been handed on as the name of the adjustment to add.
void MVLayersController::didSelectItem(const QVariantMap& item, const QVariantList& parentItems) {
    (void)parentItems;
    const QString className = item.value(QStringLiteral("uniqId")).toString();
    const auto shown = image();
    if (className.isEmpty() || !shown) return;
    if (MVAppController* app = MVAppController::sharedInstance()) app->addAdjustmentLayer(shown, className);
    close();
}

// Closes the whole navigation when the panel sits in one, otherwise just the panel. If the
// application does not dismiss it, it is hidden directly. Clearing the flag also ends smart
// hiding.
void MVLayersController::close() {
    MVLayersNavController* navigation = layersNavController();
    QWidget* panel = navigation ? static_cast<QWidget*>(navigation) : this;
    MVAppController* app = MVAppController::sharedInstance();
    if (!app || !app->dismissControllerIfVisible(panel)) panel->hide();
    layerControllerIsVisible_ = false;
}

// --- Smart hiding -----------------------------------------------------------------------------

bool MVLayersController::smartHiding() const {
    // Hiding applies while the panel is open inside a navigation and one of four pages is on top:
    // the panel itself, the layer options, the effects list or a single effect.
    const MVLayersNavController* navigation = layersNavController();
    if (!layerControllerIsVisible_ || !navigation) return false;
    QWidget* shown = navigation->topViewController();
    return shown == this || dynamic_cast<MVLayerOptionsContoller*>(shown) ||
           dynamic_cast<MVLayerEffectsController*>(shown) || dynamic_cast<MVLayerEffectController*>(shown);
}

void MVLayersController::hideBackground(QWidget* control) {
    MVLayersNavController* navigation = layersNavController();
    // The order of the tests matters: smartHiding is true only when there is a navigation, so the
    // call on it that follows cannot meet a null pointer.
    if (!control || !smartHiding() || !navigation->isVisible()) return;
    const bool onPanel = navigation->topViewController() == this;
    // Which page is on top is settled before the fade starts, and the callback captures the
    // answer, so the record list and the tree's handling agree.
    smartHidingFade_->hide(this, [this, control, onPanel] {
        auto records = onPanel ? smartHideForCustomView(this, control) : smartHideForView(this, control);
        // The tree paints its own background and the selected row's band, and
        // may make its rows anew meanwhile: beside the settings bar it fades as
        // a whole, its rows as they were (effects nested in a fading widget do
        // not draw reliably).
        if (records && onPanel) {
            // Records of widgets inside the tree view are undone and removed, so that restoring
            // later does not touch rows that may have been replaced by then. Records whose view is
            // gone stay in the list.
            std::erase_if(*records, [this](const MVSmartHidingRecord& record) {
                if (!record.view || !layersTreeView_->isAncestorOf(record.view)) return false;
                smartUnhideRecord(record);
                return true;
            });
            // The tree's present alpha goes into the record before it is set to 0; in the other
            // order the record would hold 0 and restoring would leave the tree invisible.
            records->push_back(MVSmartHidingRecord{layersTreeView_, smartHidingAlpha(layersTreeView_), std::nullopt});
            setSmartHidingAlpha(layersTreeView_, 0.0);
        }
        return records;
    });
}

void MVLayersController::showBackground() { smartHidingFade_->restore(); }

void MVLayersController::controlDidStartEditing(const Notification& notification) {
    // Of the sliders, only the opacity slider's drag hides; any field of the panel's pages does.
    MVSlider* slider = notification.senderAs<MVSlider>();
    // senderAs is tried for a slider first and then for a number field. The slider pointer is
    // kept, as the test below has to know which kind it was.
    QWidget* control = slider ? static_cast<QWidget*>(slider) : notification.senderAs<MVNumericField>();
    MVLayersNavController* navigation = layersNavController();
    // The notifications also come from controls elsewhere in the application, so the control must
    // lie within this panel's navigation.
    if (!control || !navigation || !navigation->isAncestorOf(control) || (slider && slider != opacitySlider())) return;
    hideBackground(control);
}

// The sender is not checked: the end of an edit in a control that hid nothing also asks the fade
// to restore.
void MVLayersController::controlDidEndEditing(const Notification&) { showBackground(); }

// Climbs the parent chain to the nearest enclosing navigation. Null when the panel is used on its
// own, which callers have to expect.
MVLayersNavController* MVLayersController::layersNavController() const {
    for (QWidget* at = parentWidget(); at; at = at->parentWidget())
        if (auto* navigation = dynamic_cast<MVLayersNavController*>(at)) return navigation;
    return nullptr;
}

// The lock button builds this sheet itself, so presentSheet is not used. The sheet is recorded all
// the same, so that the next one presented closes it.
void MVLayersController::settingsAction() {
    if (presentedSheet_) presentedSheet_->close();
    presentedSheet_ = lockMaskButton_->settingsAction(*this);
}

// --- Size ------------------------------------------------------------------------------------------------

void MVLayersController::calculateContentSize() {
    // Height is half of the longer screen side, so turning the screen does not change it: 1920 x
    // 1080 and 1080 x 1920 both give 960. Without a screen the fallback gives 1024 / 2 = 512.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    preferredContentSize_ = QSize(PanelWidth, std::max(screenSize.width(), screenSize.height()) / 2);
    updateGeometry();
}

// The flag stays set after a row click until a command such as insert, delete or expand clears it;
// reloads in between keep the present size.
void MVLayersController::updateSize() {
    if (!isChangeSelectRow_) calculateContentSize();
}

// --- Select mode -----------------------------------------------------------------------------------------

void MVLayersController::changeSelectionType() { changeSelectionMode(false); }

// Flips between single and multiple selection and brings rows and layers back in line. The new
// mode is derived from the tree view, so two calls in a row cancel each other out.
void MVLayersController::changeSelectionMode(bool delayed) {
    selectModeActive_ = !layersTreeView_->allowsMultipleSelection();
    selectionTypeButton_->setText(selectModeActive_ ? QStringLiteral("Done") : QStringLiteral("Select"));
    updateControllerTitle(selectModeActive_);
    // Must come before the rows are selected below, since a tree still in single mode would keep
    // just one of them.
    layersTreeView_->setAllowsMultipleSelection(selectModeActive_);
    const auto shown = image();
    if (selectModeActive_ && shown) {
        // A single-selection reload marked only one row of several selected layers.
        for (const auto& layer : shown->selectedLayers()) layersTreeView_->selectRowForItem(itemForMerger(layer));
    }
    // Going back to single mode needs no more work when a row is still marked or there are no
    // rows. What remains is a tree with rows and no mark, where the last selected layer gets its
    // row back.
    if (selectModeActive_ || !layersTreeView_->itemsForSelectedRows().empty() || layersTreeView_->numberOfRows() == 0)
        return;
    const auto last = shown ? shown->lastSelectedLayer() : nullptr;
    if (!last) return;
    const MVTreeItemPtr item = itemForMerger(last);
    if (delayed) {
        // The timer can fire after the panel is gone, so it holds a QPointer. The item is captured
        // as a shared pointer and stays alive until then.
        const QPointer<MVLayersController> self(this);
        (void)MainTimer::scheduledTimer(DelayedReselection, [self, item] {
            if (self) self->layersTreeView_->selectRowForItem(item);
        });
    } else {
        layersTreeView_->selectRowForItem(item);
    }
    // Runs the select report by hand, now that the tree is in single mode, so the last layer is
    // activated at once even when its row is marked only later by the timer.
    treeViewDidSelectRowForItem(*layersTreeView_, item);
}

// --- Reordering ------------------------------------------------------------------------------------------

void MVLayersController::treeViewDidBeginLongPressForItem(MVTreeView& treeView, const MVTreeItemPtr&) {
    // The item dragged is the last of the selected layers, whichever row was pressed; with no
    // selection it is set to null.
    const auto shown = image();
    const auto selected = shown ? shown->selectedLayers() : KivImage3::MergerList();
    treeView.setItemDragged(selected.empty() ? nullptr : itemForMerger(selected.back()));
}

// Turns a drop position, counted from the top, into a group and an insertion index counted from
// the bottom. A child index of -1 means the drop is on the item itself. Negative results are cut
// to 0 before the conversion to an unsigned index.
MVLayersController::Destination MVLayersController::destinationForDraggedItem(const MVTreeItemPtr& item,
                                                                            std::int64_t childIndex) {
    if (!item) {
        const auto n = static_cast<std::int64_t>(rootLayers_ ? rootLayers_->numberOfMergers() : 0);
        // With 4 top-level layers, child index 0 gives 4, above the topmost; 4 gives 0, below the
        // lowest; and 1 gives 3. A drop on the root itself, -1, also gives 0 and so goes to the
        // bottom.
        return {nullptr, static_cast<std::size_t>(std::max<std::int64_t>(childIndex == -1 ? 0 : n - childIndex, 0))};
    }
    if (const auto group = groupOfItem(item); group && !isDraggedBeetwenGroups_) {
        const auto count = static_cast<std::int64_t>(group->numberOfMergers());
        // Inside a group of 3, child index 1 gives 2. A drop on the group's row gives 3, so the
        // layer becomes the topmost child; at the root the same -1 leads to the bottom.
        return {group, static_cast<std::size_t>(std::max<std::int64_t>(count - (childIndex != -1 ? childIndex : 0), 0))};
    }
    // A layer that is no group, or a group row treated as a place between rows, puts the drop
    // directly above it. Among 3 siblings the row at position 2 is stored at index 0, and 3 - 2 =
    // 1 is the place just above.
    const std::int64_t c = childIndexForItem(item);
    const MVTreeItemPtr parent = layersTreeView_->parentForItem(item);
    const auto group = groupOfItem(parent);
    const auto count = static_cast<std::int64_t>(group ? group->numberOfMergers() : 0);
    // The root is the null group.
    return {parent ? group : nullptr, static_cast<std::size_t>(std::max<std::int64_t>(count - c, 0))};
}

void MVLayersController::treeViewValidateDropForProposedItem(MVTreeView& treeView, const MVTreeItemPtr& item,
                                                             std::int64_t childIndex) {
    const auto shown = image();
    const auto dragged = MVLayerTreeItem::mergerOf(treeView.itemDragged());
    // The tree view lets its dragged item go before it hands over the drop.
    dragged_ = dragged;
    if (!shown || !dragged) return;
    const Destination destination = destinationForDraggedItem(item, childIndex);
    // Dragging the last selected layer moves the whole selection, while another layer moves alone.
    // treeViewAcceptDrop makes the same distinction, and the two must stay in step.
    const bool allowed = dragged == shown->lastSelectedLayer()
                             ? shown->canMoveSelectedMergersToGroup(destination.group, destination.index)
                             : shown->canMoveMerger(dragged, destination.group, destination.index);
    if (!allowed) {
        if (treeView.lineView()) treeView.lineView()->hide();
        if (treeView.borderView()) treeView.borderView()->hide();
        return;
    }
    // Cleared only after the destination was computed with the former value. The branch below may
    // set it again, and treeViewAcceptDrop then reads it through destinationForDraggedItem.
    isDraggedBeetwenGroups_ = false;
    QRect line, border;
    const auto rectOf = [&treeView](const MVTreeItemPtr& y) { return treeView.rectForItem(y); };
    const auto levelOf = [&treeView](const MVTreeItemPtr& y) { return static_cast<int>(treeView.levelForCellForItem(y)); };
    const auto group = item ? groupOfItem(item) : nullptr;
    if (group && childIndex == -1) {
        const QRect r = rectOf(item);
        const double snapshotTop = treeView.cellImageView() ? treeView.cellImageView()->geometry().y() : r.y();
        // Measures how far the dragged picture's top lies above the group's row. With the row at
        // 120 and the picture at 105 the difference is 15; if that exceeds the threshold, the drop
        // goes above the group and not into it.
        if (static_cast<float>(r.y()) - snapshotTop > GroupEntryThreshold) {
            isDraggedBeetwenGroups_ = true;
            line = r;
        }
        // The border starts further right with each level: 36 at level 0, 57 at level 1. The width
        // is still the row's full width here, and drawBorderViewWithFrame takes the indent off.
        border = QRect(36 + 21 * levelOf(item), r.y(), r.width(), r.height());
    } else if (group) {
        const auto children = sortedChildrenOfItem(item);
        const auto count = static_cast<std::int64_t>(children.size());
        if (count > 0 && treeView.isCellForItemExpanded(item)) {
            // A place after the last child has no row of its own, so the last child stands in.
            // With 3 children, index 3 uses child 2 and its lower edge, while index 1 uses the
            // upper edge of child 1.
            const auto y = itemForMerger(children[static_cast<std::size_t>(std::min(childIndex, count - 1))]);
            const QRect r = rectOf(y);
            line = QRect(32 + 11 * levelOf(y), childIndex < count ? r.y() - 2 : r.y() + r.height() - 2, r.width(),
                         r.height());
        } else {
            // A closed or empty group has no child row to measure, so the line goes under the
            // group's own row, indented further than that row.
            const QRect r = rectOf(item);
            line = QRect(45 + 11 * levelOf(item), r.y() + r.height() - 2, r.width(), r.height());
        }
    } else if (item) {
        const QRect r = rectOf(item);
        line = treeView.parentForItem(item) ? QRect(32 + 11 * levelOf(item), r.y() - 2, r.width(), r.height()) : r;
    } else {
        const auto children = sortedChildrenOfItem(nullptr);
        const auto n = static_cast<std::int64_t>(children.size());
        if (n > 0 && (childIndex == -1 || childIndex == n)) {
            const auto bottom = children.back();
            const QRect r = rectOf(itemForMerger(bottom));
            // A group at the bottom may be open, with its children's rows below its own, so its
            // rectangle does not mark the end of the list. The row count does: 7 rows of 50 put
            // the line at 348.
            const int y = bottom->isGroupMergerType() ? static_cast<int>(treeView.numberOfRows()) * r.height() - 2
                                                      : r.y() + r.height() - 2;
            line = QRect(r.x(), y, r.width(), r.height());
        } else if (childIndex >= 0 && childIndex < n) {
            line = rectOf(itemForMerger(children[static_cast<std::size_t>(childIndex)]));
        }
    }
    // The line wins when both rectangles are set, which is the case of a drop above a group's row.
    // The border alone means that the drop goes into the group.
    if (!line.isNull())
        drawInsertLineWithFrame(line);
    else if (!border.isNull())
        drawBorderViewWithFrame(border);
}

bool MVLayersController::treeViewAcceptDrop(MVTreeView& treeView, const MVTreeItemPtr& item,
                                            std::int64_t childIndex) {
    const auto shown = image();
    // Prefers the tree view's dragged item and falls back on the layer remembered by the last
    // validation.
    const auto dragged = treeView.itemDragged() ? MVLayerTreeItem::mergerOf(treeView.itemDragged()) : dragged_.lock();
    dragged_.reset();
    if (!shown) return true;
    const Destination destination = destinationForDraggedItem(item, childIndex);
    if (dragged && dragged != shown->lastSelectedLayer()) {
        // The permission is asked for again, because validation only draws or hides marks and
        // returns no verdict to the tree view. A refused move is dropped without a message, and
        // the result is still true.
        if (shown->canMoveMerger(dragged, destination.group, destination.index))
            (void)shown->moveMerger(dragged, destination.group, destination.index);
    } else if (shown->canMoveSelectedMergersToGroup(destination.group, destination.index)) {
        (void)shown->moveSelectedLayersToGroup(destination.group, destination.index);
    }
    return true;
}

void MVLayersController::showLayerOptionsForCell(QWidget& cell) {
    const auto shown = image();
    const auto layer = MVLayerTreeItem::mergerOf(layersTreeView_->itemForCell(&cell));
    MVNavigationController* navigation = nullptr;
    // Stops at the nearest enclosing navigation of the general type, whereas layersNavController
    // looks for the layers' own one.
    for (QWidget* at = parentWidget(); at && !navigation; at = at->parentWidget())
        navigation = dynamic_cast<MVNavigationController*>(at);
    if (!shown || !layer || !navigation) return;
    // A row outside the selection becomes the active layer first, since the options page receives
    // the image and not the layer. A row already selected leaves a multiple selection as it is.
    if (!layer->isSelected()) shown->activateMerger(layer);
    navigation->pushViewController(new MVLayerOptionsContoller(shown), true);
}

void MVLayersController::drawInsertLineWithFrame(const QRect& frame) { layersTreeView_->drawInsertLineWithFrame(frame); }

void MVLayersController::drawBorderViewWithFrame(const QRect& frame) {
    QWidget* border = layersTreeView_->borderView();
    if (!border) return;
    // Only one drop mark is to be seen at a time, so the line goes away before the border appears.
    if (QWidget* line = layersTreeView_->lineView()) line->hide();
    // The indent is taken off the width, which keeps the right edge at the row's width: a frame at
    // x 57 with width 300 becomes 243 wide and ends at 300.
    border->setGeometry(frame.x(), frame.y(), frame.width() - frame.x(), frame.height() - 1);
    border->show();
    border->raise();
}
