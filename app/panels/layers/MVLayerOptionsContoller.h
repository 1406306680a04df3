#pragma once

#include "app/controls/MVTableViewController.h"

#include <functional>
#include <memory>

class KivImage3;
class KivProperty;
class MVBasicPresetCell;
class MVLabelTableViewCell;
class MVNumerFieldTableViewCell;
class MVSwitchTableViewCell;
class MVTextFieldTableViewCell;

// The layer options page, opened from a row's info button: the layer's name,
// blend mode, masking, the two locks and its opacity, bound to the last
// selected layer when the page is made. The name is renamed (one undo step)
// when editing ends; Return ends it. The masking row is enabled for one
// layer that can become or stop being a mask, the lock rows when the
// selection can be locked or unlocked; without an active layer the layer
// section is hidden. The "Layer Effects" row opens the effects pages while
// the document lets the effects be edited. "Edit Adjustment" (shown on an
// adjustment layer that has a panel) opens that panel on the layer's values
// and closes the layers panel; "Rasterize" (shown while a text layer is
// selected) turns the selected text layers into pixels, and "Reset
// Transform", in the same section, takes their turn and scale off; each is
// one undo step, after which the page shows the layer the step left.
class MVLayerOptionsContoller : public MVTableViewController {
public:
    static constexpr int EditAdjustmentSection = 0;
    static constexpr int LayerSection = 1;
    // The row that opens the layer effects pages, shown while the effects can be edited.
    static constexpr int LayerEffectsSection = 2;
    static constexpr int RasterizeSection = 3;

    MVLayerOptionsContoller(std::shared_ptr<KivImage3> image, QWidget* parent = nullptr);

    MVTextFieldTableViewCell* editNameCell() const { return editNameCell_; }
    MVBasicPresetCell* blendingCell() const { return blendingCell_; }
    MVBasicPresetCell* maskingCell() const { return maskingCell_; }
    MVSwitchTableViewCell* lockTransparencyCell() const { return lockTransparencyCell_; }
    MVSwitchTableViewCell* lockPositionCell() const { return lockPositionCell_; }
    MVNumerFieldTableViewCell* opacityCell() const { return opacityCell_; }
    MVLabelTableViewCell* layerEffectsCell() const { return layerEffectsCell_; }
    MVLabelTableViewCell* editAdjustmentCell() const { return editAdjustmentCell_; }
    MVLabelTableViewCell* rasterizeCell() const { return rasterizeCell_; }
    MVLabelTableViewCell* resetTransformCell() const { return resetTransformCell_; }

    // Binds the cell to the property, giving the property its option list when it has none.
    static void bindOptionList(MVBasicPresetCell& cell, const std::shared_ptr<KivProperty>& property,
                               const std::shared_ptr<void>& options);

    void configure();
    std::vector<int> hiddenSections() const override;
    // The command rows run their command; the effects row opens the layer effects pages over the page.
    void didSelectRowAtIndexPath(int section, int row) override;
    // The name field's Return: editing ends, which renames.
    void textFieldShouldReturn();
    void textFieldDidEndEditing();

private:
    MVLabelTableViewCell* commandRow(int section, const QString& title, const QString& name);
    // After a command: bound to the layer it left, its rows shown and enabled anew.
    void refresh();
    void close();

    std::weak_ptr<KivImage3> image_;
    bool configuring_ = false;
    MVTextFieldTableViewCell* editNameCell_ = nullptr;
    MVBasicPresetCell* blendingCell_ = nullptr;
    MVBasicPresetCell* maskingCell_ = nullptr;
    MVSwitchTableViewCell* lockTransparencyCell_ = nullptr;
    MVSwitchTableViewCell* lockPositionCell_ = nullptr;
    MVNumerFieldTableViewCell* opacityCell_ = nullptr;
    MVLabelTableViewCell* layerEffectsCell_ = nullptr;
    MVLabelTableViewCell* editAdjustmentCell_ = nullptr;
    MVLabelTableViewCell* rasterizeCell_ = nullptr;
    MVLabelTableViewCell* resetTransformCell_ = nullptr;
};
