#pragma once

#include "app/controls/MVNavigationController.h"

class MVArrayTableController;

// The navigation stack an array chooser is presented in, with the chooser
// at its root; nested levels are pushed on it. Closing it ends the choice.
class MVArrayNavController : public MVNavigationController {
public:
    explicit MVArrayNavController(QWidget* parent = nullptr);

    MVArrayTableController* rootChooser() const { return root_; }
    // Closes the presented chooser.
    void dismiss();

private:
    MVArrayTableController* root_ = nullptr;
};
