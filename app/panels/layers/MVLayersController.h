#pragma once

#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVArrayTableControllerDelegate.h"
#include "app/panels/layers/MVClippingMaskCellDelegate.h"
#include "app/panels/layers/MVGroupLayersCelllDelegate.h"
#include "app/panels/layers/MVLayerActionSheet.h"
#include "app/panels/layers/MVLayerCellDelegate.h"
#include "app/panels/layers/MVLayerFxImageViewDelegate.h"
#include "app/panels/layers/MVLayerLockImageViewDelegate.h"
#include "app/panels/layers/MVLayerPreviewImageViewDelegate.h"
#include "app/panels/layers/treeview/MVTreeViewDataSource.h"
#include "app/panels/layers/treeview/MVTreeViewDelegate.h"

#include "engine/document/KivImage3.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class KivGroupMerger;
class QBoxLayout;
class KivImage3;
class KivMerger;
class KivObserver;
class MVLayerBlendingSettingsController;
class MVLayersNavController;
class MVLayerLockMaskButton;
class MVLayerOpacitySettingsController;
class MVLayerSimpleCell;
class MVSmartHidingFade;
class MVSlider;
class MVTreeView;
class Notification;

// The layers panel: the layer tree of the active document as the rows of a
// tree view, top of the stack first, one row per layer, group, mask or
// clipping mask, with thumbnails, eyes, effect and lock icons; the selection,
// select mode (several layers picked at once) and the reordering of layers by
// dragging rows; and the settings bar with the current layer's blend mode and
// opacity.
//
// The toolbar adds and deletes layers, opens the sheets of grouping, masks,
// merging and layer effects and the chooser of adjustment layers; the settings
// bar's lock and mask button opens the lock sheet, a row's fx icon the effects
// sheet, and a double click on an adjustment layer's thumbnail edits it.
// A sheet shows only the entries the document allows, each one operation of
// the document, which records its own undo step and posts the tree change.
//
// The rows are rebuilt on "KivLayerTreeDidChange" and when a document becomes
// active or has loaded its image; the selected rows' thumbnails follow
// "KivLayerThumbnailRefresh" on the active document's own centre. The panel
// reaches the active document through the provider it is made with. Main
// thread only.
//
// Smart hiding: while the opacity slider is dragged, or a numeric field of
// the panel's pages is edited, everything around that control fades out, so
// that the canvas under the panel shows the change, and fades back when the
// drag or the editing ends.
class MVLayersController : public QWidget,
                           public MVTreeViewDataSource,
                           public MVTreeViewDelegate,
                           public MVLayerCellDelegate,
                           public MVGroupLayersCelllDelegate,
                           public MVClippingMaskCellDelegate,
                           public MVLayerPreviewImageViewDelegate,
                           public MVLayerFxImageViewDelegate,
                           public MVLayerLockImageViewDelegate,
                           public MVArrayTableControllerDelegate {
public:
    using ImageProvider = std::function<std::shared_ptr<KivImage3>()>;
    static constexpr int RowHeight = 47;
    static constexpr int ThumbnailSide = 40;
    static constexpr int PanelWidth = 340;
    // How far (points) the dragged row's snapshot must be above a group's row for a drop to go above the group.
    static constexpr double GroupEntryThreshold = 21.0;
    static constexpr double DelayedReselection = 0.1;

    // Where dragged layers go: the group (null: the root) and the index among
    // its children counted from the bottom.
    struct Destination {
        std::shared_ptr<KivGroupMerger> group;
        std::size_t index = 0;
    };

    explicit MVLayersController(ImageProvider activeImage, QWidget* parent = nullptr);
    ~MVLayersController() override;
    MVLayersController(const MVLayersController&) = delete;
    MVLayersController& operator=(const MVLayersController&) = delete;

    MVTreeView* layersTreeView() const { return layersTreeView_; }
    const std::shared_ptr<KivGroupMerger>& rootLayers() const { return rootLayers_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QToolButton* selectionTypeButton() const { return selectionTypeButton_; }
    MVLayerBlendingSettingsController* layerBlendingSettingsController() const { return layerBlendingSettingsController_; }
    MVLayerOpacitySettingsController* layerOpacitySettingsController() const { return layerOpacitySettingsController_; }
    // The opacity page's slider.
    MVSlider* opacitySlider() const;
    bool selectModeActive() const { return selectModeActive_; }
    bool layerControllerIsVisible() const { return layerControllerIsVisible_; }
    void setLayerControllerIsVisible(bool visible) { layerControllerIsVisible_ = visible; }

    // The active document's image, or none.
    std::shared_ptr<KivImage3> activeImage() const { return image(); }

    // The shell shows the panel: takes the active image's layers when it has none.
    void initLayers();
    QSize sizeHint() const override { return preferredContentSize_; }

    // --- The document ---
    void imageDidBecomeActive();
    void layersChanged();
    void updateButtonsAndSelection();
    void updateControllerTitle(bool selecting);
    void configureSettingsToolbar();
    // The layer's codes as the rows show them.
    static int effectCodeForLayer(const KivMerger& layer);
    static std::int64_t lockTypeWithLayer(const KivMerger& layer);
    // The 40 × 40-point thumbnail at the main screen's scale, clear where the layer has nothing.
    static QImage thumbnailImageForLayer(KivMerger& layer);
    // The item of the layer's row (made on first use, the same object after).
    MVTreeItemPtr itemForMerger(const std::shared_ptr<KivMerger>& merger);
    // The item's place among its shown siblings, top first.
    std::int64_t childIndexForItem(const MVTreeItemPtr& item);

    // --- Select mode and reordering ---
    void changeSelectionType();
    void changeSelectionMode(bool delayed);
    Destination destinationForDraggedItem(const MVTreeItemPtr& item, std::int64_t childIndex);
    void drawInsertLineWithFrame(const QRect& frame);
    void drawBorderViewWithFrame(const QRect& frame);

    // --- Commands ---
    QToolButton* addLayerButton() const { return addLayerButton_; }
    QToolButton* groupButtonItem() const { return groupButtonItem_; }
    QToolButton* mergeButtonItem() const { return mergeButtonItem_; }
    QToolButton* fxButtonItem() const { return fxButtonItem_; }
    QToolButton* adjustmentButtonItem() const { return adjustmentButtonItem_; }
    QToolButton* deleteButtonItem() const { return deleteButtonItem_; }
    MVLayerLockMaskButton* lockMaskButton() const { return lockMaskButton_; }
    // The sheet on screen, if any.
    MVLayerActionSheet* presentedSheet() const { return presentedSheet_; }
    void insertEmptyLayer();
    void deleteLayer();
    // Each pops its sheet at `sender`.
    void addLayersGroupAction(QWidget* sender);
    void addMaskAction(QWidget* sender);
    void mergeLayerAction(QWidget* sender);
    void layerEffects(QWidget* sender);
    // The chooser of adjustment layers, popped at `sender`.
    void addAdjustmentLayer(QWidget* sender);
    MVArrayNavController* adjustmentChooser() const { return adjustmentChooser_; }
    void settingsAction();
    // The panel goes: the shell dismisses its stack.
    void close();

    // --- Pages ---
    // A row's info button: its layer is activated unless selected, then the
    // layer options page is pushed on the panel's stack.
    void showLayerOptionsForCell(QWidget& cell);

    // MVTreeViewDataSource
    std::int64_t treeViewNumberOfChildrenOfItem(MVTreeView& treeView, const MVTreeItemPtr& item) override;
    MVTreeItemPtr treeViewChildOfItem(MVTreeView& treeView, std::int64_t child, const MVTreeItemPtr& item) override;
    QWidget* treeViewCellForItem(MVTreeView& treeView, const MVTreeItemPtr& item) override;
    // MVTreeViewDelegate
    void treeViewDidReloaded(MVTreeView& treeView) override;
    bool treeViewShouldExpandRowForItem(MVTreeView& treeView, const MVTreeItemPtr& item) override;
    void treeViewDidSelectRowForItem(MVTreeView& treeView, const MVTreeItemPtr& item) override;
    void treeViewDidDeselectRowForItem(MVTreeView& treeView, const MVTreeItemPtr& item) override;
    std::optional<double> treeViewHeightForRowForItem(MVTreeView& treeView, const MVTreeItemPtr& item) override;
    void treeViewDidBeginLongPressForItem(MVTreeView& treeView, const MVTreeItemPtr& item) override;
    void treeViewValidateDropForProposedItem(MVTreeView& treeView, const MVTreeItemPtr& item,
                                             std::int64_t childIndex) override;
    bool treeViewAcceptDrop(MVTreeView& treeView, const MVTreeItemPtr& item, std::int64_t childIndex) override;
    // The rows' and icons' reports.
    void visibleCellButtonTapped(MVLayerCell& cell) override;
    void visibleGroupCellButtonTapped(MVGroupLayersCell& cell) override;
    void visibleClippingMaskCellButtonTapped(MVClippingMaskCell& cell) override;
    void expandGroupCellButtonTapped(MVGroupLayersCell& cell) override;
    void previewImageDoubleClicked(MVLayerPreviewImageView& view) override;
    void fxClicked(MVLayerFxImageView& view) override;
    void lockClicked(MVLayerLockImageView& view) override;
    // The adjustment chooser's choice: the adjustment layer is added and edited, and the panel goes.
    void didSelectItem(const QVariantMap& item, const QVariantList& parentItems) override;

    // --- Smart hiding ---
    // Whether the panel hides around its controls now: it is shown, on itself
    // or one of its layer pages.
    bool smartHiding() const;
    // Fades what is around the control (in the settings bar when the panel
    // itself is on top), unless something is hidden already.
    void hideBackground(QWidget* control);
    // Brings back what was hidden.
    void showBackground();
    const MVSmartHidingFade& smartHidingFade() const { return *smartHidingFade_; }

private:
    std::shared_ptr<KivImage3> image() const;
    MVLayersNavController* layersNavController() const;
    std::shared_ptr<KivGroupMerger> groupOfItem(const MVTreeItemPtr& item) const;
    KivImage3::MergerList sortedChildrenOfItem(const MVTreeItemPtr& item) const;
    void visibleLayer(QWidget& cell);
    void setActiveCell(QWidget* cell, bool active);
    void buildToolbar(QBoxLayout& layout);
    using ImageOperation = void (*)(KivImage3&);
    std::function<void()> onActiveImage(ImageOperation operation);
    MVLayerActionSheet* presentSheet(MVLayerActionSheet* sheet, QWidget* sender);
    void calculateContentSize();
    void updateSize();
    void detach();
    void observeThumbnailRefresh();
    void layersChangedNotification(const Notification& notification);
    void documentDidBecomeActive(const Notification& notification);
    void documentWillResignActive(const Notification& notification);
    void documentDidLoadKivImage(const Notification& notification);
    void canvasChanged(const Notification& notification);
    void controlDidStartEditing(const Notification& notification);
    void controlDidEndEditing(const Notification& notification);

    ImageProvider activeImage_;
    MVTreeView* layersTreeView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QToolButton* selectionTypeButton_ = nullptr;
    MVLayerBlendingSettingsController* layerBlendingSettingsController_ = nullptr;
    MVLayerOpacitySettingsController* layerOpacitySettingsController_ = nullptr;
    QToolButton* addLayerButton_ = nullptr;
    QToolButton* groupButtonItem_ = nullptr;
    QToolButton* mergeButtonItem_ = nullptr;
    QToolButton* fxButtonItem_ = nullptr;
    QToolButton* adjustmentButtonItem_ = nullptr;
    QToolButton* deleteButtonItem_ = nullptr;
    MVLayerLockMaskButton* lockMaskButton_ = nullptr;
    QPointer<MVLayerActionSheet> presentedSheet_;
    QPointer<MVArrayNavController> adjustmentChooser_;
    std::shared_ptr<KivGroupMerger> rootLayers_;
    std::map<const KivMerger*, MVTreeItemPtr> items_;
    std::shared_ptr<KivObserver> layersChangesObserver_;
    std::shared_ptr<KivObserver> documentDidBecomeActiveObserver_;
    std::shared_ptr<KivObserver> documentWillResignActiveObserver_;
    std::shared_ptr<KivObserver> documentDidLoadKivImageObserver_;
    std::shared_ptr<KivObserver> canvasChangesObserver_;
    std::vector<std::shared_ptr<KivObserver>> smartHidingObservers_;
    std::unique_ptr<MVSmartHidingFade> smartHidingFade_;
    QSize preferredContentSize_;
    bool selectModeActive_ = false;
    bool layerControllerIsVisible_ = false;
    bool documentChanged_ = false;
    bool isChangeSelectRow_ = false;
    bool isDraggedBeetwenGroups_ = false;
    // The layer of the drag in progress, as its last step saw it.
    std::weak_ptr<KivMerger> dragged_;
};
