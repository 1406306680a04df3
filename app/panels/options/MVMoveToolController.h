#pragma once

#include "app/panels/options/MVPopoverTableViewControllerDelegate.h"
#include "app/panels/options/MVToolOptionsController.h"

#include <QPointer>

class MVPopoverTableViewController;

// The move tool's panel: its mode and Duplicate. A long press of the tool
// (or a right click) over visible layers lists them in a pick list at the
// pointer; choosing one makes it the active layer and opens its groups.
class MVMoveToolController : public MVToolOptionsController, public MVPopoverTableViewControllerDelegate {
public:
    MVMoveToolController() = default;
    ~MVMoveToolController() override;

    void showContextMenuWithEvent(const QVariant& event, const QVariant& object) override;
    void didSelectItem(const QVariant& element) override;
    // The list shown last, while it exists.
    MVPopoverTableViewController* pickList() const;

protected:
    QWidget* loadView() override;

private:
    QPointer<MVPopoverTableViewController> pickList_;
};
