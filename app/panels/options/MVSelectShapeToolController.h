#pragma once

#include "app/panels/options/MVToolOptionsController.h"

class MVToolOptionsStrip;

// The rectangle selection's panel, and the base of the ellipse's: combine
// mode, the aspect ratio with its two numbers and Swap, and From Center.
class MVSelectShapeToolController : public MVToolOptionsController {
public:
    MVSelectShapeToolController() = default;

protected:
    QWidget* loadView() override;
    // The shape's own switches, after From Center; none here.
    virtual void addShapeOptions(MVToolOptionsStrip& strip) { (void)strip; }
};
