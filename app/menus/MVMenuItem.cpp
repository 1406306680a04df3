/*
 * Answers whether a menu entry is usable at the moment of the call, passing it first through the
 * active document's gate, which depends on its title and its chain of parents, and then through
 * its own accessor or flag.
 */
#include "app/menus/MVMenuItem.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"

MVMenuItem::MVMenuItem(QString title) : title_(std::move(title)) {}

std::shared_ptr<MVMenuItem> MVMenuItem::separator() {
    auto item = std::make_shared<MVMenuItem>();
    item->separator_ = true;
    return item;
}

void MVMenuItem::execute() {
    if (action_) action_();
}

void MVMenuItem::setAction(Action action) { action_ = std::move(action); }

bool MVMenuItem::isEnabled() const {
    const std::shared_ptr<MVDocument> document = MVDocumentController::sharedDocumentController()->activeMVDocument();
    if (!document) {
        if (!enabledWithoutActiveDocument_) return false;
    } else if (!opensSubmenu()) {
        if (isItemInViewMenu()) {
            if (!document->canShowViewMenu()) return false;
        } else if (!isUndoOrRedo() && !isQuit() && !document->canShowMenu()) {
            return false;
        }
    }
    return enabledAccessorBlock_ ? enabledAccessorBlock_() : enabled_;
}

bool MVMenuItem::isChecked() const { return checkedAccessorBlock_ ? checkedAccessorBlock_() : checked_; }

bool MVMenuItem::isItemInViewMenu() const {
    std::shared_ptr<MVMenuItem> current = parentItem();
    if (!current) return false;
    // Climbs until the next parent is absent or has a null title, so an item in "Zoom" inside
    // "View" ends at "View". An empty but non-null title does not stop the climb.
    while (const std::shared_ptr<MVMenuItem> parent = current->parentItem()) {
        if (parent->title().isNull()) break;
        current = parent;
    }
    return current->title() == QStringLiteral("View");
}

bool MVMenuItem::isQuit() const { return title_ == QStringLiteral("Quit"); }

bool MVMenuItem::isUndoOrRedo() const {
    // A prefix test, so "Undo Brush" counts too.
    return title_.size() >= 4 && (title_.startsWith(QStringLiteral("Undo")) || title_.startsWith(QStringLiteral("Redo")));
}
