#pragma once

#include "app/panels/presets/MVBrushPageController.h"

class KivStamp;
class MVGenericPresetCell;

// The brush editor's page of a brush tip, the main tip or (for a dual brush)
// the second one. Its first section picks the tip kind through the brush's
// "stampType"; the other three hold the controls of the circle, square and
// image tips, of which only the current kind's section shows. Picking another
// kind gives the brush a new default tip of that kind; picking the current
// kind keeps the tip with its settings.
class MVStampEditorController : public MVBrushPageController {
public:
    enum Section { KindSection = 0, CircleSection = 1, SquareSection = 2, ImageSection = 3 };

    explicit MVStampEditorController(QWidget* parent = nullptr);

    bool secondStamp() const { return secondStamp_; }
    void setSecondStamp(bool secondStamp) { secondStamp_ = secondStamp; }
    // The tip edited: the brush's second tip or its main tip.
    std::shared_ptr<KivStamp> editedStamp() const;
    // "stampType" brought in line with the edited tip, as an integer.
    int brushStampType() const;
    std::vector<int> hiddenSections() const override;
    MVGenericPresetCell* imageStampImagePresetCell() const { return imageCell_; }

protected:
    void bindControls() override;
    void brushPropertyChanged(const KivProperty& property) override;

private:
    void updateStampTypeProperty() const;

    bool secondStamp_ = false;
    MVGenericPresetCell* imageCell_ = nullptr;
};
