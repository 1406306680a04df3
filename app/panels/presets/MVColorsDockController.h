#pragma once

#include "app/panels/presets/MVDragAndDropViewController.h"

#include <memory>

class MVColorsCollectionController;
class MVUndoButton;
class UndoManager;

// The strip beside the canvas: the undo button on top, the swatches of the
// current colour group below it and, with "MVSettingShowRedoKey" on, the redo
// button at the bottom, which lifts the swatches by its height. The undo
// button opens the history list on a long press only while the redo button is
// hidden; the redo button never does. A swatch held and dragged moves within
// the colour group, or, dropped outside the column, is deleted. The swatches
// show from the event loop's next turn after the dock first shows.
class MVColorsDockController : public MVDragAndDropViewController {
public:
    static constexpr int ButtonHeight = 50;

    explicit MVColorsDockController(QWidget* parent = nullptr);

    // Shows or hides the redo button; the preferences call it when the setting changes.
    void showRedo(bool show);
    // The distance from the swatches' bottom to the dock's: 50 with the redo button, else 0.
    int containerViewBottom() const { return containerViewBottom_; }
    void setUndoManager(const std::shared_ptr<UndoManager>& undoManager);

    MVUndoButton* undoButton() const { return undoButton_; }
    MVUndoButton* redoButton() const { return redoButton_; }
    MVColorsCollectionController* collectionController() const { return collection_; }

    std::vector<MVDroppable*> droppableViewsArray() const override;
    std::vector<MVDraggable*> draggableViewsArray() const override;
    std::shared_ptr<KivPresetContainer> droppablePresetContainer() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();

    MVUndoButton* undoButton_ = nullptr;
    MVUndoButton* redoButton_ = nullptr;
    MVColorsCollectionController* collection_ = nullptr;
    int containerViewBottom_ = 0;
    bool swatchesShown_ = false;
};
