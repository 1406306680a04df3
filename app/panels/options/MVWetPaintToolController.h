#pragma once

#include "app/controls/MVActionButton.h"
#include "app/controls/MVSwitch.h"
#include "app/panels/options/MVPaintToolController.h"

#include <QPointer>

// The wet paint tool's panel: the brush tip's size and the tool's flow, as
// the paint panel shows them, the brush's automatic paint loading, and the
// button that loads paint from the canvas now. The button is enabled only
// while automatic loading is off: with it on, every stroke loads paint.
class MVWetPaintToolController : public MVPaintToolController {
public:
    MVWetPaintToolController() = default;

    void configure() override;
    void updateLoadButton();

    MVSwitch* paintAutoloadSwitch() const { return paintAutoloadSwitch_; }
    MVActionButton* loadPaintButton() const { return loadPaintButton_; }

protected:
    QWidget* loadView() override;
    void presetItemChanged(const Notification& notification) override;

private:
    QPointer<MVSwitch> paintAutoloadSwitch_;
    QPointer<MVActionButton> loadPaintButton_;
};
