#pragma once

#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVArrayTableControllerDelegate.h"
#include "app/controls/MVLongPressRecognizer.h"
#include "app/panels/presets/MVDraggedBundle.h"
#include "app/panels/presets/MVDroppedBundle.h"
#include "app/panels/presets/MVPresetGroupsPopUpButtonDelegate.h"

#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class KivPresetContainer;
class MainTimer;
class MVDraggable;
class MVDroppable;
class QLineEdit;
class QMenu;

// The root of the preset screens: a press held 0.3 s on an item of a drag
// source lifts a floating copy of it (a child of this widget) that follows the
// pointer; releasing it over a drop target inserts, replaces or moves the item
// in the current group of the screen's container, and releasing a dragged
// item away from its own view deletes it. A drag that is cancelled (Escape,
// the window losing focus, the screen hidden) changes nothing. While a drag
// is under way `scrollIfNeeded` runs on every frame of the main timer.
//
// It also serves the groups bar: the groups list, the group sheet and the
// rename dialog, each command forwarded to the container.
class MVDragAndDropViewController : public QWidget,
                                    public MVArrayTableControllerDelegate,
                                    public MVPresetGroupsPopUpButtonDelegate {
public:
    static constexpr double MinimumPressDuration = 0.3;
    static constexpr double FrameInterval = 1.0 / 60.0;

    explicit MVDragAndDropViewController(QWidget* parent = nullptr);
    ~MVDragAndDropViewController() override;

    // What a screen provides; the base throws std::logic_error("<hook> in <class>").
    virtual std::vector<MVDroppable*> droppableViewsArray() const;
    virtual std::vector<MVDraggable*> draggableViewsArray() const;
    virtual std::shared_ptr<KivPresetContainer> droppablePresetContainer() const;
    // Hooks with a default.
    virtual void scrollIfNeeded() {}
    virtual bool canShowInfo() const { return true; }
    // The drag's state machine; `position` is in this widget's coordinates.
    virtual void handleLongPress(MVLongPressRecognizer::State state, QPoint position);

    double scrollRate() const { return scrollRate_; }
    void setScrollRate(double rate) { scrollRate_ = rate; }
    const std::optional<MVDraggedBundle>& draggedBundle() const { return draggedBundle_; }
    const std::optional<MVDroppedBundle>& droppedBundle() const { return droppedBundle_; }
    bool isDragging() const { return dragging_; }
    QWidget* representationView() const { return draggedBundle_ ? draggedBundle_->representationView : nullptr; }
    // Ends a drag under way without dropping anything.
    void cancelDrag();

    // The drag hint.
    void showInfo();
    void showInfo2();
    void hideInfo();

    // Groups bar -------------------------------------------------------------------------
    void groupsButtonTapped(MVPresetGroupsPopUpButton* button) override;
    void didSelectItem(const QVariantMap& item, const QVariantList& parentItems) override;
    // Builds the group sheet and pops it up at the anchor; returns it (it deletes itself on closing).
    QMenu* groupOptionsTapped(QWidget* anchor);
    // Called while the sheet is built, after the commands and before "Cancel".
    virtual void addActionToSheet(QMenu& sheet) { (void)sheet; }
    // The groups list while it is shown.
    MVArrayNavController* groupsList() const { return groupsList_; }
    // The screen's own bar at its top, which the groups list leaves uncovered; none by default.
    virtual QWidget* screenBar() const { return nullptr; }
    // Sections {"sectionTitle", "sectionItems"} for the container's groups.
    static QVariantList prepareSectionsForDicts(const QVariantList& dicts);

    void createEmptyGroup();
    void duplicateGroup();
    void deleteGroup();
    void copySelectedItem();
    void pasteItem();
    void deleteSelectedItem();
    void save();
    void renameGroup();

    // The rename dialog, shown non-modally; its "Rename" button follows the name rule.
    QDialog* presentRenameControllerWithText(const QString& text);
    QDialog* renameDialog() const { return renameDialog_; }
    QAction* renameAction() const { return renameAction_; }
    void textFieldDidChange(const QString& text);
    static bool directoryNameHasForbiddenCharacters(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Filters the mouse events of every drag source; call when the sources change.
    void watchDraggableViews();

private:
    bool touchDown(QPoint rootPosition);
    void began(QPoint rootPosition);
    void moved(QPoint rootPosition);
    void finishDrop(bool cancelled);
    void scheduleFrame();
    std::shared_ptr<KivPresetContainer> container() const;

    std::unique_ptr<MVLongPressRecognizer> longPressGesture_;
    std::optional<MVDraggedBundle> draggedBundle_;
    std::optional<MVDroppedBundle> droppedBundle_;
    bool armed_ = false;
    bool dragging_ = false;
    QPoint lastPosition_;
    std::shared_ptr<MainTimer> scrollDisplayLink_;
    std::shared_ptr<MainTimer> showInfoTimer_;
    double scrollRate_ = 0;
    QPointer<MVArrayNavController> groupsList_;
    QPointer<QDialog> renameDialog_;
    QPointer<QAction> renameAction_;
    std::vector<QPointer<QWidget>> watched_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
