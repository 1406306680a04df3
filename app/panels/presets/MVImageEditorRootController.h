#pragma once

#include "app/panels/presets/MVDragAndDropViewController.h"
#include "app/panels/presets/MVGenericPresetViewerDelegate.h"
#include "app/panels/presets/MVImageEditorControllerDelegate.h"

#include <memory>

class KivImagePresetItem;
class MVGenericPresetViewerController;
class MVImageEditorController;
class MVImageObjectDelegate;
class MVImagePreviewView;
class MVImagesEditorRootControllerDelegate;
class MVPresetGroupsPopUpButton;
class QToolButton;

// The stamp image screen: the editor page's bar, the large preview of the
// image, the page's rows (in the editor mode) and the current group of the
// stamp library below, with the groups bar. A click on a stamp shows a copy
// of it and hands the copy to the opener; the preview can be dragged into the
// collection and items can be rearranged or dragged out. Opened by an image
// row (which learns the final image and the closing too) or, for patterns,
// by the application for the active tool (standalone: its opener only hears
// of each choice).
class MVImageEditorRootController : public MVDragAndDropViewController,
                                    public MVGenericPresetViewerDelegate,
                                    public MVImageEditorControllerDelegate {
public:
    static constexpr int PanelWidth = 400;
    static constexpr int PanelHeight = 684;

    explicit MVImageEditorRootController(QWidget* parent = nullptr);
    ~MVImageEditorRootController() override;

    void setImage(const std::shared_ptr<KivImagePresetItem>& image);
    const std::shared_ptr<KivImagePresetItem>& image() const { return image_; }
    bool standalone() const { return standalone_; }
    void setStandalone(bool standalone);
    // Applied when the image is next set.
    void setInvert(bool invert) { invert_ = invert; }
    bool invert() const { return invert_; }
    // A row's screen: told every choice, the final image and the closing.
    void setDelegate(MVImagesEditorRootControllerDelegate* delegate);
    // The application's screen: told every choice only.
    void setObjectDelegate(MVImageObjectDelegate* delegate);

    virtual std::shared_ptr<KivPresetContainer> presetContainer() const;
    std::shared_ptr<KivPresetContainer> droppablePresetContainer() const override { return presetContainer(); }
    std::vector<MVDroppable*> droppableViewsArray() const override;
    std::vector<MVDraggable*> draggableViewsArray() const override;
    QWidget* screenBar() const override;
    void handleLongPress(MVLongPressRecognizer::State state, QPoint position) override;
    void scrollIfNeeded() override;

    void didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) override;
    void donePressed() override;
    void cancelPressed() override;
    void imageObjectChanged(const std::shared_ptr<KivImagePresetItem>& image) override;
    std::shared_ptr<KivImagePresetItem> currentImage() const override;
    void showCollectionView() override;
    void hideCollectionView() override;
    void showEditor() override;
    void showThumbnailsOnly() override;
    void setDefaultViewMode();

    // The heights of the top area (bar, preview and rows) and of the
    // collection's area that the view mode and the panel's size give.
    int containerHeight() const { return containerHeight_; }
    int bottomHeight() const { return bottomHeight_; }
    QSize sizeHint() const override { return {PanelWidth, PanelHeight}; }

    MVImageEditorController* imageEditorController() const { return editor_; }
    MVGenericPresetViewerController* presetViewerController() const { return viewer_; }
    MVImagePreviewView* previewImageView() const { return preview_; }
    MVPresetGroupsPopUpButton* groupsButton() const { return groupsButton_; }

protected:
    // Chooses the tapped item: `invert` is cleared and the image set.
    virtual void chooseItem(const std::shared_ptr<KivImagePresetItem>& item);
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Sets the library on the page, the collection and the groups bar; the
    // subclass's constructor calls it again for its own library.
    void attachContainer();

private:
    void dismiss();
    void reloadCollection();

    std::shared_ptr<KivImagePresetItem> image_;
    bool standalone_ = false;
    bool invert_ = false;
    MVImagesEditorRootControllerDelegate* delegate_ = nullptr;
    MVImageObjectDelegate* objectDelegate_ = nullptr;
    MVImageEditorController* editor_ = nullptr;
    MVImagePreviewView* preview_ = nullptr;
    QWidget* bottom_ = nullptr;
    MVGenericPresetViewerController* viewer_ = nullptr;
    MVPresetGroupsPopUpButton* groupsButton_ = nullptr;
    QToolButton* groupOptionsButton_ = nullptr;
    int containerHeight_ = 0;
    int bottomHeight_ = 0;
    double touchY_ = 0;
    double boundsHeight_ = 0;
    double topInset_ = 0;
};
