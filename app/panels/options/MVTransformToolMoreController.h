#pragma once

#include "app/controls/MVTableViewCell.h"
#include "app/panels/options/MVToolMorePage.h"

#include <QPointer>

// The transform tool's more page: general options in section 0 and the
// options of mode m (1 Scale, 2 Rotate, 3 Move, 4 Skew, 5 Perspective, 6 Free)
// in section m; the sections of modes above the "mode" parameter's maximum
// are hidden. A row resets the pivot point.
class MVTransformToolMoreController : public MVToolMorePage {
public:
    explicit MVTransformToolMoreController(QWidget* parent = nullptr);

    MVTableViewCell* resetPivotPointCell() const { return resetPivotPointCell_; }
    // The reset row resets the pivot, then the row's own handling runs.
    void didSelectRowAtIndexPath(int section, int row) override;
    std::vector<int> hiddenSections() const override;

private:
    QPointer<MVTableViewCell> resetPivotPointCell_;
};
