#pragma once

#include "app/panels/presets/MVDragAndDropViewController.h"
#include "app/panels/presets/MVGenericPresetViewerDelegate.h"

#include <QPointer>

#include <memory>

class KivBrushPresetItem;
class MVBrushEditorController;
class MVBrushPreviewImageView;
class MVGenericPresetViewerController;
class MVNavigationController;
class MVPresetGroupsPopUpButton;
class QToolButton;

// The brush editor screen: a bar (back, the page's title, the view modes, the
// import and export sheet, the add and overwrite sheet), the stroke preview of
// the brush, the editor pages bound to the brush, the collection of the
// brushes library's current group and its groups bar. The brush edited is the
// active tool's own, so every edit paints at once; a click on a brush of the
// collection gives the tool a copy and edits that. The preview dragged into
// the collection saves a copy of the brush there, and the collection scrolls
// while an item is dragged near its top or bottom edge.
//
// View modes ("MVSettingBrushEditorViewKey"): 0 the collection only under the
// preview, 1 the editor pages above a shorter collection. While a sub-page is
// open the collection and the groups bar give it their room.
class MVBrushEditorRootController : public MVDragAndDropViewController, public MVGenericPresetViewerDelegate {
public:
    static constexpr int PanelWidth = 400;
    static constexpr int PanelHeight = 684;
    static constexpr int PreviewHeight = 100;
    // The editor pages' height in the editor mode.
    static constexpr int EditorHeight = 210;
    enum ViewMode { ThumbnailsOnly = 0, Editor = 1 };

    explicit MVBrushEditorRootController(QWidget* parent = nullptr);
    ~MVBrushEditorRootController() override;

    const std::shared_ptr<KivBrushPresetItem>& brush() const { return brush_; }
    // Edits the brush from the first page; nothing for the brush held.
    void setBrush(const std::shared_ptr<KivBrushPresetItem>& brush);
    // The same, leaving the pages and the layout as they are.
    void setBrushQuiet(const std::shared_ptr<KivBrushPresetItem>& brush);
    // Shows the screen as the application's panel at the sender for the brush
    // (the active tool's); without one, for a copy of the library's current brush.
    void presentForBrush(QWidget* sender, const std::shared_ptr<KivPresetItem>& brushItem);

    void didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) override;
    std::vector<MVDroppable*> droppableViewsArray() const override;
    std::vector<MVDraggable*> draggableViewsArray() const override;
    std::shared_ptr<KivPresetContainer> droppablePresetContainer() const override;
    bool canShowInfo() const override;
    void handleLongPress(MVLongPressRecognizer::State state, QPoint position) override;
    void scrollIfNeeded() override;
    // The scroll rate for a pointer `y` points below the top of a collection
    // `height` high: positive in the lowest sixth, negative from 30 points
    // under the highest sixth up, one unit per sixth.
    static double scrollRateForPointer(double y, double height);

    // Layout.
    void showCollectionView();
    void hideCollectionView();
    bool isCollectionViewVisible() const { return collectionVisible_; }
    void showGroupsView();
    void hideGroupsView();
    void showThumbnailsOnly();
    void showEditor();
    void setDefaultViewMode();
    void showStampThumbnails() { setThumbnailMode(0); }
    void showStrokeThumbnails() { setThumbnailMode(1); }
    void setThumbnailMode(int mode);
    void setDefaultThumbnailMode();
    int thumbnailMode() const { return thumbnailMode_; }

    QSize sizeHint() const override { return {PanelWidth, PanelHeight}; }

    MVNavigationController* editorNavigationController() const { return navigation_; }
    MVBrushEditorController* brushEditorController() const { return editor_; }
    MVGenericPresetViewerController* presetViewerController() const { return viewer_; }
    MVBrushPreviewImageView* previewImageView() const { return preview_; }
    QWidget* groupsBar() const { return groupsBar_; }
    QToolButton* backButton() const { return backButton_; }
    QToolButton* addButton() const { return addButton_; }
    QToolButton* modeButton(int mode) const { return mode == Editor ? editorModeButton_ : thumbnailsModeButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pageChanged();
    void updateBar();

    std::shared_ptr<KivBrushPresetItem> brush_;
    int thumbnailMode_ = 1;
    bool collectionVisible_ = true;
    MVNavigationController* navigation_ = nullptr;
    MVBrushEditorController* editor_ = nullptr;
    MVGenericPresetViewerController* viewer_ = nullptr;
    MVBrushPreviewImageView* preview_ = nullptr;
    QWidget* groupsBar_ = nullptr;
    MVPresetGroupsPopUpButton* groupsButton_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QToolButton* thumbnailsModeButton_ = nullptr;
    QToolButton* editorModeButton_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    QToolButton* addButton_ = nullptr;
};
