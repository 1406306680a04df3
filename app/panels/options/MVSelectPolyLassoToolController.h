#pragma once

#include "app/panels/options/MVToolOptionsController.h"

#include <QPointer>

class QPushButton;

// The polygon lasso's bar: combine mode, Hard Edges and the blur radius, and
// Done, Remove Last Point and Cancel as buttons, as
// Return, Delete and Escape do them, each enabled only while the polygon
// under way allows it (at least three vertices for Done, two for Remove Last
// Point, any for Cancel).
class MVSelectPolyLassoToolController : public MVToolOptionsController {
public:
    MVSelectPolyLassoToolController() = default;

    void updateControls() override;

protected:
    QWidget* loadView() override;

private:
    QPointer<QPushButton> doneButton_;
    QPointer<QPushButton> removeLastPointButton_;
    QPointer<QPushButton> cancelButton_;
};
