#pragma once

#include "app/controls/MVNavigationController.h"

class MVToolMoreTableController;

// The stack the more button opens over the main view: its first page is the
// tool's more page, and pages pushed from it share the tool. On the desktop it
// shows as a popover under the more button, so it carries no Close button of
// its own: a second press on the more button, a press on the options bar
// outside its controls, or another popover closes it.
class MVToolMoreNavController : public MVNavigationController {
public:
    explicit MVToolMoreNavController(QWidget* parent = nullptr);

    // The page at the bottom of the stack, or null.
    MVToolMoreTableController* rootPage() const;
    // Closes the popover through the shell.
    void closeAction();
    // 320 wide, as high as the first page's table up to 600.
    QSize sizeHint() const override;
};
