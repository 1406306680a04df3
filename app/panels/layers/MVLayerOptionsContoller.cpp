/*
 * Builds a fixed table of four sections once, then binds its rows to the last selected layer each
 * time configure() runs. The constructor and refresh() both call configure() before reloadData(),
 * so the table reloads with current values and enabled states. The page holds the document weakly:
 * methods that need it lock it first and treat a document that is gone as nothing to edit. Taps on
 * commands end either in refresh() or in closing the panel.
 */
#include "app/panels/layers/MVLayerOptionsContoller.h"

#include "app/controls/MVLabelTableViewCell.h"
#include "app/controls/MVNumerFieldTableViewCell.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/controls/MVTextField.h"
#include "app/controls/MVTextFieldTableViewCell.h"
#include "app/panels/layers/MVLayersController.h"
#include "app/panels/layers/MVLayersNavController.h"
#include "app/shell/MVAppController.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "app/panels/presets/MVBasicPresetCell.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivMerger.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

namespace {

template <class Cell>
Cell* named(Cell* cell, const QString& key) {
    cell->setObjectName(key + QStringLiteral("Cell"));
    cell->setPropertyName(key);
    return cell;
}

}  // namespace

// A null property leaves the cell as it was, so configure() can pass on a failed lookup unchecked.
void MVLayerOptionsContoller::bindOptionList(MVBasicPresetCell& cell, const std::shared_ptr<KivProperty>& property,
                                             const std::shared_ptr<void>& options) {
    if (!property) return;
    // The options go in before the cell is configured, so the cell reads a property that already
    // has its list; a list set earlier is kept.
    if (!property->dataObj()) property->setDataObj(options);
    cell.configureFromProperty(property);
}

// The section must exist already. didSelectRowAtIndexPath() later compares the returned cell with
// the tapped one to tell the commands of a section apart.
MVLabelTableViewCell* MVLayerOptionsContoller::commandRow(int section, const QString& title, const QString& name) {
    auto* cell = new MVLabelTableViewCell(title);
    cell->setObjectName(name);
    addRow(section, cell);
    return cell;
}

MVLayerOptionsContoller::MVLayerOptionsContoller(std::shared_ptr<KivImage3> image, QWidget* parent)
    : MVTableViewController(parent), image_(image) {
    setObjectName(QStringLiteral("layerOptions"));
    setWindowTitle(QStringLiteral("Layer Options"));
    // Sections are numbered in the order they are added, so these calls must keep step with the
    // constants, from EditAdjustmentSection (0) to RasterizeSection (3).
    addSection();
    editAdjustmentCell_ = commandRow(EditAdjustmentSection, QStringLiteral("Edit Adjustment"),
                                     QStringLiteral("editAdjustmentCell"));
    addSection();
    editNameCell_ = new MVTextFieldTableViewCell(QStringLiteral("Name"));
    editNameCell_->setObjectName(QStringLiteral("editNameCell"));
    addRow(LayerSection, editNameCell_);
    blendingCell_ = named(new MVBasicPresetCell(QStringLiteral("Blending")), QStringLiteral("blending"));
    addRow(LayerSection, blendingCell_);
    maskingCell_ = named(new MVBasicPresetCell(QStringLiteral("Masking")), QStringLiteral("masking"));
    addRow(LayerSection, maskingCell_);
    lockTransparencyCell_ =
        named(new MVSwitchTableViewCell(QStringLiteral("Lock Transparency")), QStringLiteral("lockTransparency"));
    addRow(LayerSection, lockTransparencyCell_);
    lockPositionCell_ = named(new MVSwitchTableViewCell(QStringLiteral("Lock Position")), QStringLiteral("lockPosition"));
    addRow(LayerSection, lockPositionCell_);
    opacityCell_ = named(new MVNumerFieldTableViewCell(QStringLiteral("Opacity")), QStringLiteral("opacity"));
    addRow(LayerSection, opacityCell_);
    addSection();
    layerEffectsCell_ = new MVLabelTableViewCell(QStringLiteral("Layer Effects"));
    layerEffectsCell_->setObjectName(QStringLiteral("layerEffectsCell"));
    layerEffectsCell_->setAccessoryType(MVTableViewCell::Accessory::DisclosureIndicator);
    addRow(LayerEffectsSection, layerEffectsCell_);
    addSection();
    rasterizeCell_ = commandRow(RasterizeSection, QStringLiteral("Rasterize"), QStringLiteral("rasterizeCell"));
    resetTransformCell_ =
        commandRow(RasterizeSection, QStringLiteral("Reset Transform"), QStringLiteral("resetTransformCell"));
    MVTextField* field = editNameCell_->textField();
    connect(field, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(); });
    // The rename hangs on editingFinished, which QLineEdit also emits when the field loses focus,
    // so clicking elsewhere renames as Return does.
    connect(field, &QLineEdit::editingFinished, this, [this] { textFieldDidEndEditing(); });
    configure();
    reloadData();
}

void MVLayerOptionsContoller::configure() {
    // While this is set hiddenSections() reports none, so no row counts as hidden during the
    // binding. It must be cleared again before the callers' reloadData(), or sections that do not
    // apply would stay in view.
    configuring_ = true;
    const auto image = image_.lock();
    const auto last = image ? image->lastSelectedLayer() : nullptr;
    const std::size_t selected = image ? image->selectedLayers().size() : 0;
    if (last && last->properties()) {
        last->properties()->configureTableViewController(*this);
        // The blend mode is looked up among the fill effect's properties, not the layer's own. A
        // layer without effects or without a fill effect gives null here, and the blending row
        // keeps its previous binding.
        const auto fill = last->effects() ? last->effects()->fillEffect() : nullptr;
        bindOptionList(*blendingCell_, fill ? fill->properties()->propertyForKey(QStringLiteral("blending")) : nullptr,
                       KivPresetManager::sharedInstance()->layerBlendingsContainer());
        bindOptionList(*maskingCell_, last->properties()->propertyForKey(QStringLiteral("masking")),
                       KivPresetManager::sharedInstance()->layerMaskingsPresetContainer());
        opacityCell_->configureFromProperty(last->properties()->propertyForKey(QStringLiteral("opacity")));
    }
    // With 2 layers selected the row is off whatever the document allows; below that the three
    // checks decide.
    maskingCell_->setEnabled(image && selected < 2 &&
                             (image->canEnableClippingMask() || image->canEnableMask() ||
                              image->canDisableMaskOrClippingMask()));
    // Either direction is enough to enable a lock row, since the same switch both locks and
    // unlocks.
    lockTransparencyCell_->setEnabled(image && (image->canLockTransparency() || image->canUnlockTransparency()));
    lockPositionCell_->setEnabled(image && (image->canLockPosition() || image->canUnlockPosition()));
    // The name is read from the active layer, the one textFieldDidEndEditing() renames, while the
    // rows above are bound to the last selected layer.
    if (image && image->hasActiveLayer()) editNameCell_->setText(image->activeLayer()->name());
    resetTransformCell_->setEnabled(image && image->canResetLayerTransform());
    configuring_ = false;
}

// Asks the document anew on each call and keeps no result. Without a document every test fails and
// the answer is 0, 1, 2, 3: the whole page is hidden.
std::vector<int> MVLayerOptionsContoller::hiddenSections() const {
    if (configuring_) return {};
    const auto image = image_.lock();
    std::vector<int> hidden;
    if (!image || !KivAdjustmentEdit::shared().canEditAdjustmentLayer(*image)) hidden.push_back(EditAdjustmentSection);
    if (!image || !image->hasActiveLayer()) hidden.push_back(LayerSection);
    if (!image || !image->canEditEffects()) hidden.push_back(LayerEffectsSection);
    if (!image || !image->canRasterizeLayers()) hidden.push_back(RasterizeSection);
    return hidden;
}

void MVLayerOptionsContoller::refresh() {
    configure();
    reloadData();
}

// Does nothing when the page is not inside the layers panel's navigation.
void MVLayerOptionsContoller::close() {
    if (auto* navigation = dynamic_cast<MVLayersNavController*>(navigationController()))
        if (MVLayersController* panel = navigation->layersController()) panel->close();
}

void MVLayerOptionsContoller::didSelectRowAtIndexPath(int section, int row) {
    const auto image = image_.lock();
    if (image && !isSectionHidden(section) && (section == EditAdjustmentSection || section == RasterizeSection)) {
        // A row shown for a state the document has left since does nothing.
        if (section == EditAdjustmentSection) {
            if (!KivAdjustmentEdit::shared().canEditAdjustmentLayer(*image)) return;
            if (MVAppController* app = MVAppController::sharedInstance()) app->editAdjustmentLayer(image);
            // The panel closes with this page in it, so this path returns without the refresh()
            // that ends the other commands.
            close();
            return;
        }
        // The command is told by its cell, not its row number, so reordering the rows of this
        // section does not change what they do.
        if (staticCell(section, row) == rasterizeCell_ && image->canRasterizeLayers()) image->rasterizeLayers();
        if (staticCell(section, row) == resetTransformCell_ && image->canResetLayerTransform()) image->resetLayerTransform();
        // Runs even when neither command did, which brings a row left from an earlier state up to
        // date.
        refresh();
        return;
    }
    if (section == LayerEffectsSection && !isSectionHidden(section)) {
        if (auto* navigation = dynamic_cast<MVLayersNavController*>(navigationController()))
            (void)navigation->presentLayerEffects(this);
        return;
    }
    // Taps on the layer section's rows, and on sections hidden by now, are left to the base table.
    MVTableViewController::didSelectRowAtIndexPath(section, row);
}

void MVLayerOptionsContoller::textFieldShouldReturn() { editNameCell_->textField()->clearFocus(); }

// Without a document or an active layer the typed text is dropped.
void MVLayerOptionsContoller::textFieldDidEndEditing() {
    const auto image = image_.lock();
    if (image && image->hasActiveLayer()) image->activeLayer()->renameTo(editNameCell_->textField()->text());
}
