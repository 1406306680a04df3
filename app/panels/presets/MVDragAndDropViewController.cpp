/*
 * Runs a press, hold and drag over a screen's draggable views and turns the release into an
 * insert, replace, move or delete in the container's current group. A filter on the sources'
 * widgets passes a left press to touchDown, which prepares a floating picture, and then to the
 * long-press recognizer, whose states lead to began, moved and finishDrop. During a drag moved
 * only records the outcome in droppedBundle_, and finishDrop alone changes the group. dragging_
 * marks a running drag, armed_ a press that the recognizer follows. The remaining code works on
 * the same container through a groups list, an options menu and a rename dialog.
 */
#include "app/panels/presets/MVDragAndDropViewController.h"

#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVArrayTableController.h"
#include "app/panels/presets/MVDraggable.h"
#include "app/panels/presets/MVDroppable.h"
#include "app/panels/presets/MVDroppedPositionBundle.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVSettings.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "platform/MainTimer.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace {

// Throws for a hook that the screen's class had to override; typeid looks at the actual object, so
// the message names that class and not QWidget.
[[noreturn]] void unimplemented(const char* hook, const QWidget& screen) {
    throw std::logic_error(std::string(hook) + " in " + typeid(screen).name());
}

// Copies the event with its position in this screen's coordinates, so the recognizer measures
// movement in one system whichever source view sent it.
QMouseEvent mappedEvent(const QMouseEvent& event, QPoint position) {
    return QMouseEvent(event.type(), QPointF(position), event.globalPosition(), event.button(), event.buttons(),
                       event.modifiers());
}

}  // namespace

// The recognizer's callback brings no point, so the handler adds lastPosition_, which eventFilter
// sets before it passes an event on. The sources are not watched here: a virtual call from this
// constructor would reach the base draggableViewsArray, which throws, so a subclass calls
// watchDraggableViews once its views exist.
MVDragAndDropViewController::MVDragAndDropViewController(QWidget* parent) : QWidget(parent) {
    longPressGesture_ = std::make_unique<MVLongPressRecognizer>(
        *this, [this](MVLongPressRecognizer::State state, bool) { handleLongPress(state, lastPosition_); },
        MVLongPressRecognizer::Handler{});
    longPressGesture_->setMinimumPressDuration(MinimumPressDuration);
}

// qApp is null if the application object went first. The picture of the last press stays in
// draggedBundle_ after a drop, so it is freed here.
MVDragAndDropViewController::~MVDragAndDropViewController() {
    if (qApp) qApp->removeEventFilter(this);
    if (scrollDisplayLink_) scrollDisplayLink_->invalidate();
    if (showInfoTimer_) showInfoTimer_->invalidate();
    if (draggedBundle_ && draggedBundle_->representationView) delete draggedBundle_->representationView;
}

std::vector<MVDroppable*> MVDragAndDropViewController::droppableViewsArray() const {
    unimplemented("droppableViewsArray", *this);
}

std::vector<MVDraggable*> MVDragAndDropViewController::draggableViewsArray() const {
    unimplemented("draggableViewsArray", *this);
}

std::shared_ptr<KivPresetContainer> MVDragAndDropViewController::droppablePresetContainer() const {
    unimplemented("droppablePresetContainer", *this);
}

std::shared_ptr<KivPresetContainer> MVDragAndDropViewController::container() const { return droppablePresetContainer(); }

// Can run again when the sources change: the old filters come off before the new ones go on, and
// null entries and sources without a widget are skipped.
void MVDragAndDropViewController::watchDraggableViews() {
    for (const auto& widget : watched_)
        if (widget) widget->removeEventFilter(this);
    watched_.clear();
    for (MVDraggable* source : draggableViewsArray()) {
        if (QWidget* widget = source ? source->draggableWidget() : nullptr) {
            widget->installEventFilter(this);
            watched_.emplace_back(widget);
        }
    }
}

// Works at two scopes: on the watched widgets at all times, and on the whole application while a
// drag runs, so that Escape is caught whichever widget has the focus. Returning true keeps the
// event from the widget it was meant for.
bool MVDragAndDropViewController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (dragging_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelDrag();
            return true;
        }
        return false;
    case QEvent::ApplicationDeactivate:
        if (dragging_) cancelDrag();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        // Only the drag sources' own mouse events; the application-wide filter of a drag sees every widget's.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || std::find(watched_.begin(), watched_.end(), widget) == watched_.end()) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        lastPosition_ = widget->mapTo(this, mouse->position().toPoint());
        const QMouseEvent mapped = mappedEvent(*mouse, lastPosition_);
        if (event->type() == QEvent::MouseButtonPress) {
            if (mouse->button() != Qt::LeftButton) return false;
            armed_ = touchDown(lastPosition_);
            if (armed_) longPressGesture_->mousePress(mapped);
            // The view keeps the press for its own clicks and scrolling.
            return false;
        }
        if (event->type() == QEvent::MouseMove) {
            if (armed_) longPressGesture_->mouseMove(mapped);
            // The view sees the moves until the long press has begun a drag and none while it
            // runs.
            return dragging_;
        }
        // Read before the recognizer gets the release, because its Ended state runs finishDrop,
        // which clears dragging_. The release that ends a drag is then kept from the view, which
        // could otherwise take it for a click.
        const bool wasDragging = dragging_;
        if (armed_) longPressGesture_->mouseRelease(mapped);
        armed_ = false;
        return wasDragging;
    }
    default:
        return false;
    }
}

// Prepares a drag without starting it: the first source with something to drag at the point
// supplies the picture, row and item, and the picture stays hidden until the long press begins. A
// false result leaves the press to the view alone, as the recognizer is not told of it.
bool MVDragAndDropViewController::touchDown(QPoint rootPosition) {
    if (dragging_) return false;
    for (MVDraggable* source : draggableViewsArray()) {
        QWidget* view = source ? source->draggableWidget() : nullptr;
        if (!view) continue;
        const QPoint p = view->mapFrom(this, rootPosition);
        if (!view->rect().contains(p) || !source->canDragAtPoint(p)) continue;
        QWidget* representation = source->representationViewAtPoint(p);
        if (!representation) return false;
        representation->hide();
        representation->setParent(this);
        // The picture floats under the pointer, so it must let mouse events through to the views
        // below it.
        representation->setAttribute(Qt::WA_TransparentForMouseEvents);
        representation->move(view->mapTo(this, representation->pos()));
        auto* translucent = new QGraphicsOpacityEffect(representation);
        translucent->setOpacity(0.6);
        representation->setGraphicsEffect(translucent);
        // A finished or never begun drag leaves its hidden picture behind, and the next press that
        // can drag frees it.
        if (draggedBundle_ && draggedBundle_->representationView) delete draggedBundle_->representationView;
        // The offset is taken after the picture has its place in this screen, and moved subtracts
        // it to keep the grabbed point under the pointer. A press at (25, 80) on a picture at (10,
        // 60) stores (15, 20); with the pointer at (100, 200) the picture then goes to (85, 180).
        draggedBundle_ = MVDraggedBundle{source->indexPathForItemAtPoint(p), rootPosition - representation->pos(),
                                         source, representation, source->dataItemAtPoint(p)};
        return true;
    }
    return false;
}

// States other than Began count only while dragging_ is set, so a report that arrives after
// cancelDrag, or without a begun drag, changes nothing.
void MVDragAndDropViewController::handleLongPress(MVLongPressRecognizer::State state, QPoint position) {
    if (!draggedBundle_) return;
    switch (state) {
    case MVLongPressRecognizer::State::Began:
        began(position);
        break;
    case MVLongPressRecognizer::State::Changed:
        if (dragging_) moved(position);
        break;
    case MVLongPressRecognizer::State::Ended:
        if (dragging_) finishDrop(false);
        break;
    case MVLongPressRecognizer::State::Cancelled:
        if (dragging_) finishDrop(true);
        break;
    }
}

void MVDragAndDropViewController::began(QPoint rootPosition) {
    // A hold released without a move leaves this empty, and finishDrop then changes nothing in the
    // group.
    droppedBundle_.reset();
    dragging_ = true;
    if (QWidget* representation = draggedBundle_->representationView) {
        representation->show();
        representation->raise();
    }
    if (MVDraggable* source = draggedBundle_->sourceDraggableView; source && source->draggableWidget())
        source->startDraggingAtPoint(source->draggableWidget()->mapFrom(this, rootPosition));
    // Escape and the window losing focus end the drag.
    qApp->installEventFilter(this);
    scheduleFrame();
}

// Calls scrollIfNeeded once per FrameInterval, each tick arranging the next, until a tick finds
// dragging_ cleared. The callback holds only a weak reference to alive_ and tests it before it
// touches a member, since the screen may be gone by then.
void MVDragAndDropViewController::scheduleFrame() {
    const std::weak_ptr<int> alive = alive_;
    scrollDisplayLink_ = MainTimer::scheduledTimer(FrameInterval, [this, alive] {
        if (alive.expired() || !dragging_) return;
        scrollIfNeeded();
        scheduleFrame();
    });
}

// Moves the picture and works out afresh what a release at this point would do. The targets hear
// didMoveItem or didMoveOutItem on each move, while the group stays untouched.
void MVDragAndDropViewController::moved(QPoint rootPosition) {
    QWidget* representation = draggedBundle_->representationView;
    if (!representation) return;
    representation->move(rootPosition - draggedBundle_->offset);
    droppedBundle_.reset();
    const QRect floating = representation->geometry();
    for (MVDroppable* target : droppableViewsArray()) {
        QWidget* view = target ? target->droppableWidget() : nullptr;
        if (!view) continue;
        const QRect inTarget(view->mapFrom(this, floating.topLeft()), floating.size());
        // The overlap is taken with the target's parent, which holds its frame and margins.
        QWidget* parent = view->parentWidget() ? view->parentWidget() : view;
        const QRect inParent(parent->mapFrom(this, floating.topLeft()), floating.size());
        MVDroppedBundle bundle;
        bundle.destDroppableView = target;
        bundle.dataItem = draggedBundle_->dataItem;
        // Compares widgets, because the source and the target are known here through two different
        // interfaces even when one view implements both.
        const bool ownView = target->droppableWidget() == draggedBundle_->sourceDraggableView->draggableWidget();
        // To count as over the target, the picture must overlap the parent's area and the target
        // must accept the rectangle. Otherwise only the view the item came from records a Delete
        // with the item's old row, so leaving any other view deletes nothing.
        if (!inParent.intersects(parent->rect()) || !target->canDropAtRect(inTarget)) {
            target->didMoveOutItem(draggedBundle_->dataItem);
            if (ownView) {
                bundle.sourceIndexPath = draggedBundle_->indexPath;
                bundle.mode = MVDroppedBundle::Delete;
            }
        } else if (const auto position = target->didMoveItem(draggedBundle_->dataItem, inTarget)) {
            bundle.destIndexPath = position->indexPath;
            // The position found counts the rows with the dragged item still in place, so it is
            // lowered by one when the item comes from a row before it. From row 2 to position 5
            // gives 4, while from row 5 to position 2 stays 2.
            if (ownView) {
                bundle.mode = MVDroppedBundle::Move;
                bundle.sourceIndexPath = draggedBundle_->indexPath;
                // The group takes the item out before it puts it back.
                if (bundle.sourceIndexPath && *bundle.sourceIndexPath < position->indexPath)
                    bundle.destIndexPath = position->indexPath - 1;
            } else {
                // An item from another view has no source row here; the target's answer decides
                // whether it goes between the rows or takes the place of one.
                bundle.mode = position->insert ? MVDroppedBundle::Insert : MVDroppedBundle::Replace;
            }
        }
        droppedBundle_ = bundle;
    }
}

// Ends the drag for a release and a cancel alike, and needs draggedBundle_, which is set whenever
// dragging_ is. dragging_ is cleared first, so that an event or a tick arriving during the work
// below does not see a running drag and end it a second time.
void MVDragAndDropViewController::finishDrop(bool cancelled) {
    dragging_ = false;
    qApp->removeEventFilter(this);
    if (QWidget* representation = draggedBundle_->representationView) representation->hide();
    if (MVDraggable* source = draggedBundle_->sourceDraggableView) source->stopDragging();
    // One list serves the calls before and after the change, so a target that gets startDropping
    // also gets stopDropping, with the change to the group in between.
    const auto targets = droppableViewsArray();
    for (MVDroppable* target : targets)
        if (target) target->startDropping();
    if (droppedBundle_) {
        // Only a release drops: a cancelled drag leaves the group as it was.
        if (cancelled) droppedBundle_->mode = MVDroppedBundle::Nothing;
        const auto group = container() ? container()->currentGroup() : nullptr;
        MVDroppedBundle& bundle = *droppedBundle_;
        // The cases below use group without testing it, so a missing group has to end in Nothing.
        if (!group) bundle.mode = MVDroppedBundle::Nothing;
        switch (bundle.mode) {
        case MVDroppedBundle::Insert:
            // Turns the drag hint off, since showInfo returns early without this flag. The group
            // gets a copy, so the dragged item itself stays with its source, and a missing row or
            // a refused insert turns the mode into Nothing before dropBundle sees it.
            MVSettings::setBool(false, MVSettingShowDraggingInfoKey);
            if (!bundle.dataItem || !bundle.destIndexPath ||
                !group->insertItem(bundle.dataItem->copyItem(), *bundle.destIndexPath))
                bundle.mode = MVDroppedBundle::Nothing;
            break;
        case MVDroppedBundle::Replace:
            if (!bundle.dataItem || !bundle.destIndexPath ||
                !group->replaceItemAtIndex(*bundle.destIndexPath, bundle.dataItem->copyItem()))
                bundle.mode = MVDroppedBundle::Nothing;
            break;
        case MVDroppedBundle::Move:
            // The destination already allows for the item being taken out first, as moved worked
            // it out.
            if (bundle.sourceIndexPath && bundle.destIndexPath)
                group->moveObjectAtIndex(*bundle.sourceIndexPath, *bundle.destIndexPath);
            break;
        case MVDroppedBundle::Delete:
            if (bundle.sourceIndexPath) group->deleteItemAtIndex(*bundle.sourceIndexPath);
            break;
        default:
            break;
        }
        // Called for Nothing as well, so the target also hears of a cancelled or failed drop.
        if (bundle.destDroppableView) bundle.destDroppableView->dropBundle(bundle);
    }
    for (MVDroppable* target : targets)
        if (target) target->stopDropping();
    if (scrollDisplayLink_) scrollDisplayLink_->invalidate();
    scrollDisplayLink_.reset();
}

// Clearing armed_ keeps the remaining moves and the release of the same press from the recognizer,
// so the drag cannot go on after Escape. Without a running drag that is all it does.
void MVDragAndDropViewController::cancelDrag() {
    if (dragging_) finishDrop(true);
    armed_ = false;
}

void MVDragAndDropViewController::hideEvent(QHideEvent* event) {
    cancelDrag();
    hideInfo();
    QWidget::hideEvent(event);
}

void MVDragAndDropViewController::changeEvent(QEvent* event) {
    // Covers another window of the same application becoming active, which brings no
    // ApplicationDeactivate.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) cancelDrag();
    QWidget::changeEvent(event);
}

// Drag hint ----------------------------------------------------------------------------------------

void MVDragAndDropViewController::showInfo() {
    if (!MVSettings::boolForKey(MVSettingShowDraggingInfoKey)) return;
    const qint32 count = MVSettings::integerForKey(MVSettingCountDraggingInfoKey);
    if (count <= 0 || !canShowInfo()) return;
    // The count goes down when the timer is set, not when the hint appears: from 3 the call leaves
    // 2, and at 0 no further hint is arranged. A second call within the second replaces the
    // waiting timer and still uses up one.
    MVSettings::setInteger(count - 1, MVSettingCountDraggingInfoKey);
    if (showInfoTimer_) showInfoTimer_->invalidate();
    const std::weak_ptr<int> alive = alive_;
    showInfoTimer_ = MainTimer::scheduledTimer(1.0, [this, alive] {
        if (!alive.expired()) showInfo2();
    });
}

void MVDragAndDropViewController::showInfo2() {
    for (MVDraggable* source : draggableViewsArray())
        if (source) source->showInfo();
}

void MVDragAndDropViewController::hideInfo() {
    for (MVDraggable* source : draggableViewsArray())
        if (source) source->hideInfo();
}

// Groups bar ----------------------------------------------------------------------------------------

QVariantList MVDragAndDropViewController::prepareSectionsForDicts(const QVariantList& dicts) {
    // Sections are runs of neighbours with the same custom flag, in the order given, not a sort.
    // Flags false, false, true give "Built-in" with two entries and "Users" with one; false, true,
    // false would give three sections.
    QVariantList sections;
    QVariantList items;
    std::optional<bool> custom;
    // Closes the run gathered so far. custom stays empty until the first entry, so an empty list
    // gives no sections.
    const auto close = [&] {
        if (!custom) return;
        sections.append(QVariantMap{{QStringLiteral("sectionTitle"), *custom ? QStringLiteral("Users")
                                                                             : QStringLiteral("Built-in")},
                                    {QStringLiteral("sectionItems"), items}});
        items.clear();
    };
    for (const QVariant& value : dicts) {
        const bool isCustom = value.toMap().value(QStringLiteral("custom")).toBool();
        if (custom && *custom != isCustom) close();
        custom = isCustom;
        items.append(value);
    }
    close();
    return sections;
}

void MVDragAndDropViewController::groupsButtonTapped(MVPresetGroupsPopUpButton* button) {
    (void)button;
    const auto presets = container();
    if (!presets) return;
    // The chooser hands the picked entry back to didSelectItem, which reads its url and uniqId, so
    // these two keys must stay the same in both places.
    QVariantList dicts;
    for (const KivPresetGroupDict& group : presets->allGroupsDicts())
        dicts.append(QVariantMap{{QStringLiteral("url"), group.url},
                                 {QStringLiteral("uniqId"), group.uniqId},
                                 {QStringLiteral("title"), group.title},
                                 {QStringLiteral("filename"), group.filename},
                                 {QStringLiteral("custom"), group.custom}});
    if (groupsList_) groupsList_->deleteLater();
    auto* list = new MVArrayNavController(this);
    list->setAttribute(Qt::WA_DeleteOnClose);
    MVArrayTableController* chooser = list->rootChooser();
    chooser->setDelegate(this);
    chooser->setTitle(QStringLiteral("%1 - Groups").arg(presets->name()));
    chooser->setShowIndicatorAfterSelect(presets->canBeSlow());
    chooser->setItems(prepareSectionsForDicts(dicts));
    chooser->setEditable(false);
    chooser->setUpdatePreferredContentSize(false);
    chooser->setShowCancelButton(true);
    chooser->setSelectWithCheckbox(true);
    chooser->setDismissAfterSelect(true);
    chooser->setSelectedUniqId(presets->storedIdent());
    // Shown over this screen below its bar, in its place.
    QRect area = rect();
    // A bar that ends 44 below the screen's top makes the list start at 44; the max keeps the
    // list's top inside the screen when the bar ends above it.
    if (const QWidget* bar = screenBar(); bar && bar->isVisible())
        area.setTop(std::max(area.top(), bar->mapTo(this, QPoint(0, bar->height())).y()));
    list->setGeometry(area);
    list->show();
    list->raise();
    groupsList_ = list;
}

void MVDragAndDropViewController::didSelectItem(const QVariantMap& item, const QVariantList& parentItems) {
    (void)parentItems;
    const auto presets = container();
    // Picking the group that is already current ends here, so it is not loaded again.
    if (!presets || item.value(QStringLiteral("uniqId")).toString() == presets->storedIdent()) return;
    Error error;
    if (!presets->changeGroupWithURL(item.value(QStringLiteral("url")).toUrl(), &error))
        KivPresetContainer::reportFailure(QStringLiteral("Changing the group"), error);
}

// Builds the menu from the state at this moment, so an entry that needs a selection, an item on
// the clipboard or a group that allows the change appears only when that holds. popup returns at
// once and the menu deletes itself on closing, so a caller must not keep the returned pointer
// beyond that. The result is null without a container.
QMenu* MVDragAndDropViewController::groupOptionsTapped(QWidget* anchor) {
    const auto presets = container();
    if (!presets) return nullptr;
    const auto group = presets->currentGroup();
    auto* sheet = new QMenu(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<MVDragAndDropViewController> self = this;
    // Ties a title to a member function that runs later, when the entry is chosen; the guarded
    // pointer skips the call if the screen is gone by then.
    const auto add = [&](const QString& title, void (MVDragAndDropViewController::*command)()) {
        sheet->addAction(title, sheet, [self, command] {
            if (self) ((*self).*command)();
        });
    };
    if (group && group->canSave()) add(QStringLiteral("Save Group"), &MVDragAndDropViewController::save);
    add(QStringLiteral("Create Empty Group"), &MVDragAndDropViewController::createEmptyGroup);
    add(QStringLiteral("Duplicate Group"), &MVDragAndDropViewController::duplicateGroup);
    if (presets->canRenameCurrentGroup())
        add(QStringLiteral("Rename Group"), &MVDragAndDropViewController::renameGroup);
    if (presets->canDeleteCurrentGroup())
        add(QStringLiteral("Delete Group"), &MVDragAndDropViewController::deleteGroup);
    const bool selection = group && group->isAnyItemSelectedForActiveTool();
    if (selection) add(QStringLiteral("Copy Selected Item"), &MVDragAndDropViewController::copySelectedItem);
    if (presets->clipboardContainsItem()) add(QStringLiteral("Paste Item"), &MVDragAndDropViewController::pasteItem);
    if (selection) add(QStringLiteral("Delete Selected Item"), &MVDragAndDropViewController::deleteSelectedItem);
    // Comes before the separator, so that entries added here stay above Cancel.
    addActionToSheet(*sheet);
    sheet->addSeparator();
    sheet->addAction(QStringLiteral("Cancel"), sheet, &QMenu::close);
    const QWidget* at = anchor ? anchor : this;
    sheet->popup(at->mapToGlobal(QPoint(0, at->height())));
    return sheet;
}

// This command and the five after it look the container up when they run, so they act on its state
// at that time and not on the one the menu was built from. Without a container they do nothing.
void MVDragAndDropViewController::createEmptyGroup() {
    if (const auto presets = container()) presets->createEmptyGroup();
}
void MVDragAndDropViewController::duplicateGroup() {
    if (const auto presets = container()) presets->duplicateCurrentGroup();
}
void MVDragAndDropViewController::deleteGroup() {
    if (const auto presets = container()) presets->deleteCurrentGroup();
}
void MVDragAndDropViewController::copySelectedItem() {
    if (const auto presets = container()) presets->copySelectedItemToClipboard();
}
void MVDragAndDropViewController::pasteItem() {
    if (const auto presets = container()) presets->pasteItemFromClipboard();
}
void MVDragAndDropViewController::deleteSelectedItem() {
    if (const auto presets = container()) presets->deleteSelectedItem();
}

void MVDragAndDropViewController::save() {
    const auto presets = container();
    if (!presets) return;
    // Holds the container itself and not the screen, so a save that starts later still works after
    // the screen has closed.
    const auto saveGroup = [presets] {
        Error error;
        if (!presets->saveCurrentGroup(&error)) KivPresetContainer::reportFailure(QStringLiteral("Saving"), error);
    };
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) {
        saveGroup();
        return;
    }
    const QPointer<MVAppController> shell = app;
    // The callback both saves and hides the alert. A failure is reported inside saveGroup, so the
    // alert is hidden after a failed save too.
    app->showProgressAlertWithTitle(QStringLiteral("Saving..."), QString(), KivProgressAlertKind::Activity, {},
                                    [saveGroup, shell] {
                                        saveGroup();
                                        if (shell) shell->hideProgressAlert();
                                    });
}

void MVDragAndDropViewController::renameGroup() {
    if (const auto presets = container()) presentRenameControllerWithText(presets->currentGroupName());
}

// Shows the dialog without waiting for an answer and returns it; the renaming happens in the
// accepted handler. Only one such dialog is kept, so one still open from an earlier call is
// deleted first.
QDialog* MVDragAndDropViewController::presentRenameControllerWithText(const QString& text) {
    if (renameDialog_) renameDialog_->deleteLater();
    MVAppController* app = MVAppController::sharedInstance();
    QWidget* over = app && app->topmostPresentedViewController() ? app->topmostPresentedViewController() : this;
    auto* dialog = new QDialog(over->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Rename Group"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Enter a new group name:"), dialog));
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("renameField"));
    field->setClearButtonEnabled(true);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* rename = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    auto* action = new QAction(QStringLiteral("Rename"), dialog);
    // The action holds whether the name is allowed: textFieldDidChange switches it, and this
    // connection carries the state over to the button.
    QObject::connect(action, &QAction::changed, rename, [rename, action] { rename->setEnabled(action->isEnabled()); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The dialog belongs to a window and not to this screen, so it can outlive the screen; its
    // handlers therefore go through a guarded pointer.
    const QPointer<MVDragAndDropViewController> self = this;
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [self, dialog, field, action] {
        if (!action->isEnabled()) return;
        if (self)
            if (const auto presets = self->container()) presets->renameCurrentGroupTo(field->text());
        dialog->accept();
    });
    QObject::connect(field, &QLineEdit::textChanged, dialog, [self](const QString& changed) {
        if (self) self->textFieldDidChange(changed);
    });
    renameDialog_ = dialog;
    renameAction_ = action;
    // Set only after renameAction_ and the textChanged connection are in place, so that the name
    // filled in here goes through the same check as typed text.
    field->setText(text);
    dialog->setModal(false);
    dialog->show();
    return dialog;
}

// Empty text needs its own test, because directoryNameHasForbiddenCharacters returns false for it.
void MVDragAndDropViewController::textFieldDidChange(const QString& text) {
    if (renameAction_) renameAction_->setEnabled(!text.isEmpty() && !directoryNameHasForbiddenCharacters(text));
}

// Refuses a leading dot, which covers "." and ".." and names that Unix systems hide, and any
// character of the list anywhere in the name. "Warm/Cold" and ".Warm" are refused, while "Warm
// 1.5" passes, as its dot is not at the start.
bool MVDragAndDropViewController::directoryNameHasForbiddenCharacters(const QString& name) {
    static const QString forbidden = QStringLiteral("/\\:\"*<>|?\r\n\t");
    if (name.startsWith(QLatin1Char('.'))) return true;
    for (const QChar c : name)
        if (forbidden.contains(c)) return true;
    return false;
}
