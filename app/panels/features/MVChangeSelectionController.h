#pragma once

#include "app/panels/features/MVFeatureController.h"

// The dialog of the selection changes: the radius, and a Done button named
// after the change ("Expand", "Contract", "Border", "Smooth", "Blur").
class MVChangeSelectionController : public MVFeatureController {
public:
    explicit MVChangeSelectionController(QWidget* parent = nullptr);

    QString doneButtonTitle() const override;

protected:
    void viewDidLoad() override;
    void configure() override;
};
