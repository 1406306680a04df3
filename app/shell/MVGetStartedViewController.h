#pragma once

#include "app/shell/MVHelpViewController.h"

// The Get Started page: the canvas, the bars around it, the browser, the
// open documents, the layers, the preset editors, the guidelines and the
// keyboard shortcuts, with pictures of the program's own window.
class MVGetStartedViewController : public MVHelpViewController {
public:
    using MVHelpViewController::MVHelpViewController;

    QString htmlString() const override;
};
