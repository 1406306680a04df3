#pragma once

#include "app/panels/presets/MVDragAndDropViewController.h"
#include "app/panels/presets/MVGenericPresetViewerDelegate.h"
#include "app/panels/presets/MVGradientEditorControllerDelegate.h"

#include <memory>

class KivGradientPresetItem;
class MVAppController;
class MVGenericPresetViewerController;
class MVGradientEditorController;
class MVGradientPreviewView;
class MVGradientsEditorRootControllerDelegate;
class MVPresetGroupsPopUpButton;
class QToolButton;

// The gradient editor screen: the editor's bar, the gradient's preview below
// it, the editor page, and the groups bar over the gradients of the current
// group, sized for the view mode (thumbnails only, or the editor). It is
// opened either by the application for the active tool's gradient
// (standalone: a gradient picked below goes into the tool through the
// gradients library) or by a gradient row for a gradient of its own (a
// gradient picked below is copied). The preview and the grid are drag
// sources, the grid a drop target: dragging the preview down saves the
// gradient in the group. The group sheet also shows or hides the midpoints.
class MVGradientEditorRootController : public MVDragAndDropViewController,
                                       public MVGenericPresetViewerDelegate,
                                       public MVGradientEditorControllerDelegate {
public:
    static constexpr int PanelWidth = 400;
    static constexpr int PanelHeight = 684;
    static constexpr int PreviewHeight = 50;

    explicit MVGradientEditorRootController(QWidget* parent = nullptr);
    ~MVGradientEditorRootController() override;

    // Makes the application open its own standalone screen (one, kept over
    // the main view) on the gradient `showGradientController` is given.
    // A tool without a gradient of its own is first given a copy of the
    // library's selected gradient (its first one when none is selected).
    static void installStandalonePresenter(MVAppController& app);
    // That copy, given to the active tool when it takes a gradient; none otherwise.
    static std::shared_ptr<KivGradientPresetItem> giveLibraryGradientToActiveTool();

    void setGradient(const std::shared_ptr<KivGradientPresetItem>& gradient);
    const std::shared_ptr<KivGradientPresetItem>& gradient() const { return gradient_; }
    // The opener outlives the screen or clears itself.
    void setDelegate(MVGradientsEditorRootControllerDelegate* delegate) { delegate_ = delegate; }
    MVGradientsEditorRootControllerDelegate* delegate() const { return delegate_; }
    bool standalone() const { return standalone_; }
    void setStandalone(bool standalone);

    void showCollectionView() override;
    void hideCollectionView() override;
    bool isCollectionViewVisible() const { return true; }
    void showThumbnailsOnly() override;
    void showEditor() override;
    void setDefaultViewMode();
    // The bottom area's height for the view mode.
    int bottomHeight() const;

    void donePressed() override;
    void cancelPressed() override;
    void gradientObjectChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) override;
    void gradientPropertyChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) override;
    void didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) override;
    void addActionToSheet(QMenu& sheet) override;

    std::vector<MVDroppable*> droppableViewsArray() const override;
    std::vector<MVDraggable*> draggableViewsArray() const override;
    QWidget* screenBar() const override;
    std::shared_ptr<KivPresetContainer> droppablePresetContainer() const override;

    QSize sizeHint() const override { return {PanelWidth, PanelHeight}; }

    MVGradientEditorController* gradientEditorController() const { return editor_; }
    MVGenericPresetViewerController* presetViewerController() const { return viewer_; }
    MVGradientPreviewView* previewImageView() const { return preview_; }
    QWidget* bottomView() const { return bottom_; }
    QToolButton* groupOptionsButton() const { return groupOptionsButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void dismiss();

    std::shared_ptr<KivGradientPresetItem> gradient_;
    MVGradientsEditorRootControllerDelegate* delegate_ = nullptr;
    bool standalone_ = false;
    MVGradientEditorController* editor_ = nullptr;
    MVGradientPreviewView* preview_ = nullptr;
    QWidget* bottom_ = nullptr;
    MVPresetGroupsPopUpButton* groupsButton_ = nullptr;
    QToolButton* groupOptionsButton_ = nullptr;
    MVGenericPresetViewerController* viewer_ = nullptr;
    int bottomHeight_ = 0;
};
