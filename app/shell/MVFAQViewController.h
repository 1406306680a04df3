#pragma once

#include "app/shell/MVHelpViewController.h"

// The FAQ page: the common questions, each with its answer.
class MVFAQViewController : public MVHelpViewController {
public:
    using MVHelpViewController::MVHelpViewController;

    QString htmlString() const override;
};
