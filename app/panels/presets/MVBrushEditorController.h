#pragma once

#include "app/panels/presets/MVBrushPageController.h"

#include <QPointer>

class MVBrushDualBrushController;
class MVBrushEditorRootController;
class MVBrushOthersController;
class MVBrushPatternController;
class MVSliderNumerWideTableViewCell;
class MVStampEditorController;

// The brush editor's first page: the tip size, spacing, smoothing, drawing
// mode and limits of the brush, bound to the brush itself (the active tool's
// own brush, so the tool paints with every change at once), and the rows that
// open the tip, second tip, pattern, jitter, dynamics and wet paint pages. It
// keeps the last page of each kind it opened and hands each a new brush.
class MVBrushEditorController : public MVBrushPageController {
public:
    enum Page { StampPage, PatternPage, DualBrushPage, JitterPage, DynamicsPage, OthersPage };

    explicit MVBrushEditorController(QWidget* parent = nullptr);
    ~MVBrushEditorController() override;

    void setBrush(const std::shared_ptr<KivBrushPresetItem>& brush) override;
    // Opens a page on the brush; null without a navigation stack or a brush.
    MVBrushPageController* showPage(Page page);
    // The second tip and wet paint rows follow what the active tool allows; both are on without a tool.
    void updateEditorCellsForCurrentTool();

    MVTableViewCell* wetnessCell() const { return wetnessCell_; }
    MVTableViewCell* auxStampCell() const { return auxStampCell_; }
    MVSliderNumerWideTableViewCell* spacingSlider() const;
    MVSliderNumerWideTableViewCell* sizeSlider() const { return sizeCell_; }
    MVStampEditorController* stampEditorController() const;
    MVBrushPatternController* brushPatternController() const;
    MVBrushDualBrushController* brushDualBrushController() const;
    MVBrushOthersController* brushOthersController() const;

protected:
    void bindControls() override;
    void showEvent(QShowEvent* event) override;

private:
    MVSliderNumerWideTableViewCell* sizeCell_ = nullptr;
    MVTableViewCell* wetnessCell_ = nullptr;
    MVTableViewCell* auxStampCell_ = nullptr;
    QPointer<MVStampEditorController> stampEditor_;
    QPointer<MVBrushPatternController> patternPage_;
    QPointer<MVBrushDualBrushController> dualPage_;
    QPointer<MVBrushOthersController> othersPage_;
};
