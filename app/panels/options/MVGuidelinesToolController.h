#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The guidelines tool's panel: add a horizontal or a vertical guideline at a
// free place near the middle of the screen (one undo step each, the new line
// selected), and delete the selected one; with none selected Delete shows a
// "Select guideline" alert and changes nothing.
class MVGuidelinesToolController : public MVToolOptionsController {
public:
    MVGuidelinesToolController() = default;

    void addHorizontal();
    void addVertical();
    void deleteSelected();

protected:
    QWidget* loadView() override;

private:
    void add(int direction);
};
