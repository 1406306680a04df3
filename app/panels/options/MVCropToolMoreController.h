#pragma once

#include "app/controls/MVTableViewCell.h"
#include "app/panels/options/MVToolMorePage.h"

#include <QPointer>

// The crop tool's more page: the aspect ratio, its two numbers, and a row that
// swaps them.
class MVCropToolMoreController : public MVToolMorePage {
public:
    explicit MVCropToolMoreController(QWidget* parent = nullptr);

    MVTableViewCell* swapCell() const { return swapCell_; }
    // The swap row swaps the tool's ratio, then the row's own handling runs.
    void didSelectRowAtIndexPath(int section, int row) override;

private:
    QPointer<MVTableViewCell> swapCell_;
};
