#pragma once

#include "app/panels/presets/MVColorEditorControllerDelegate.h"
#include "app/panels/presets/MVColorPreviewDelegate.h"
#include "app/panels/presets/MVDragAndDropViewController.h"

#include <memory>

class KivColorPresetItem;
class KivPresetItem;
class MVColorEditorController;
class MVColorPreviewView;
class MVColorsCollectionController;
class MVColorsEditorRootControllerDelegate;
class MVPresetGroupsPopUpButton;
class QToolButton;

// The colour editor screen: the editor's bar, the colour as it was when the
// screen was shown (a click gives it back) beside the live colour (dragged
// onto the swatches, it is saved there), the editor page, and the swatches of
// the current colour group, sized for the view mode. It is opened either by
// the application for the active tool's colour (standalone: every change of
// colour goes through the colours library, so the tools that share the colour
// follow) or by a colour row for a colour of its own. Above the swatches the
// groups bar switches, makes, renames and deletes colour groups; a swatch held
// and dragged moves within the group, or, dropped outside, is deleted.
class MVColorEditorRootController : public MVDragAndDropViewController,
                                    public MVColorEditorControllerDelegate,
                                    public MVColorPreviewDelegate {
public:
    // The panel's size and the part of it the previews and bars take.
    static constexpr int PanelWidth = 400;
    static constexpr int PanelHeight = 684;

    explicit MVColorEditorRootController(QWidget* parent = nullptr);
    ~MVColorEditorRootController() override;

    void setColor(const std::shared_ptr<KivColorPresetItem>& color);
    const std::shared_ptr<KivColorPresetItem>& color() const { return color_; }
    // The opener outlives the screen or clears itself.
    void setDelegate(MVColorsEditorRootControllerDelegate* delegate) { delegate_ = delegate; }
    MVColorsEditorRootControllerDelegate* delegate() const { return delegate_; }
    bool standalone() const { return standalone_; }
    void setStandalone(bool standalone);

    // The editor's root operations.
    void showCollectionView() override;
    void hideCollectionView() override;
    bool isCollectionViewVisible() const { return true; }
    void showThumbnailsOnly() override;
    void showValues() override;
    void showEditor() override;
    void setDefaultViewMode();
    void updateOldColor();
    bool canShowInfo() const override;
    // The swatches' height for the view mode.
    int bottomHeight() const;

    void donePressed() override;
    void cancelPressed() override;
    void colorObjectChanged(const std::shared_ptr<KivColorPresetItem>& color) override;
    void colorPropertyChanged(const std::shared_ptr<KivColorPresetItem>& color) override;
    void didTapPresetItem(const std::shared_ptr<KivPresetItem>& item);
    void colorPreviewTouchedDown(MVColorPreviewView& preview) override;
    // The live colour dropped at a global point: over the swatches it is added to the group.
    void dropColor(const std::shared_ptr<KivColorPresetItem>& color, const QPoint& global);

    QSize sizeHint() const override { return {PanelWidth, PanelHeight}; }

    MVColorEditorController* colorEditorController() const { return editor_; }
    MVColorsCollectionController* presetViewerController() const { return swatches_; }
    MVColorPreviewView* previewImageView() const { return preview_; }
    MVColorPreviewView* oldPreviewImageView() const { return oldPreview_; }
    MVPresetGroupsPopUpButton* groupsButton() const { return groupsButton_; }
    QToolButton* groupOptionsButton() const { return groupOptionsButton_; }

    std::vector<MVDroppable*> droppableViewsArray() const override;
    std::vector<MVDraggable*> draggableViewsArray() const override;
    QWidget* screenBar() const override;
    std::shared_ptr<KivPresetContainer> droppablePresetContainer() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void dismiss();

    std::shared_ptr<KivColorPresetItem> color_;
    MVColorsEditorRootControllerDelegate* delegate_ = nullptr;
    bool standalone_ = false;
    MVColorEditorController* editor_ = nullptr;
    MVColorsCollectionController* swatches_ = nullptr;
    MVColorPreviewView* preview_ = nullptr;
    MVColorPreviewView* oldPreview_ = nullptr;
    MVPresetGroupsPopUpButton* groupsButton_ = nullptr;
    QToolButton* groupOptionsButton_ = nullptr;
    int bottomHeight_ = 0;
};
