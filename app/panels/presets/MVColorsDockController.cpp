/*
 * Lays out a narrow column with the undo button on top, the swatches in the middle and an optional
 * redo button below, and hands the swatches to the drag-and-drop base class as its one drag source
 * and one drop target. The constructor makes the views, has the base class watch them and applies
 * the redo setting. After that, a resize or a change of the redo button leads to layoutViews.
 */
#include "app/panels/presets/MVColorsDockController.h"

#include "app/controls/MVUndoButton.h"
#include "app/controls/MVUndoTableViewController.h"
#include "app/panels/presets/MVColorsCollectionController.h"
#include "app/shell/MVSettings.h"
#include "engine/presets/KivColorsPresetContainer.h"

MVColorsDockController::MVColorsDockController(QWidget* parent) : MVDragAndDropViewController(parent) {
    setObjectName(QStringLiteral("MVColorsDockController"));
    undoButton_ = new MVUndoButton(nullptr, this);
    undoButton_->setObjectName(QStringLiteral("undoButton"));
    undoButton_->setToolTip(QStringLiteral("Undo (hold for the history)"));
    undoButton_->setLongpress(false);
    redoButton_ = new MVUndoButton(nullptr, this);
    redoButton_->setObjectName(QStringLiteral("redoButton"));
    redoButton_->setToolTip(QStringLiteral("Redo"));
    redoButton_->setRedo(true);
    redoButton_->setLongpress(false);
    // The swatches come one turn after the dock first shows, so that a start
    // shows the window and its picture before it reads the colours library.
    collection_ = new MVColorsCollectionController(this);
    collection_->hide();
    // Needs collection_ to exist, because the base class asks draggableViewsArray for the widgets
    // to watch.
    watchDraggableViews();
    setMinimumWidth(2 * 36 + 8);
    showRedo(MVSettings::boolForKey(MVSettingShowRedoKey));
}

void MVColorsDockController::showRedo(bool show) {
    containerViewBottom_ = show ? ButtonHeight : 0;
    redoButton_->setShowPopover(false);
    redoButton_->setVisible(show);
    undoButton_->setShowPopover(!show);
    layoutViews();
}

void MVColorsDockController::setUndoManager(const std::shared_ptr<UndoManager>& undoManager) {
    undoButton_->setUndoManager(undoManager);
    redoButton_->setUndoManager(undoManager);
}

// At a height of 600 the swatches start at 50 and are 500 high with the redo button, 550 without;
// a dock lower than its buttons gives them 0 instead of a negative height.
void MVColorsDockController::layoutViews() {
    undoButton_->setGeometry(0, 0, width(), ButtonHeight);
    collection_->setGeometry(0, ButtonHeight, width(), std::max(0, height() - ButtonHeight - containerViewBottom_));
    redoButton_->setGeometry(0, height() - ButtonHeight, width(), ButtonHeight);
}

void MVColorsDockController::showEvent(QShowEvent* event) {
    MVDragAndDropViewController::showEvent(event);
    if (swatchesShown_) return;
    swatchesShown_ = true;
    // collection_ is also the receiver, so Qt drops the queued call if the view is destroyed
    // first.
    QMetaObject::invokeMethod(collection_, [collection = collection_] { collection->show(); }, Qt::QueuedConnection);
}

void MVColorsDockController::resizeEvent(QResizeEvent* event) {
    MVDragAndDropViewController::resizeEvent(event);
    layoutViews();
}

std::vector<MVDroppable*> MVColorsDockController::droppableViewsArray() const { return {collection_}; }
std::vector<MVDraggable*> MVColorsDockController::draggableViewsArray() const { return {collection_}; }
std::shared_ptr<KivPresetContainer> MVColorsDockController::droppablePresetContainer() const {
    return MVColorsCollectionController::colorsContainer();
}
