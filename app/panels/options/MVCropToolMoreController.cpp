/*
 * Fills a single static section with the ratio mode, the two ratio numbers and a swap row. The
 * first three rows are tied to the tool by property name; the swap row has no property, so its
 * selection is handled in didSelectRowAtIndexPath.
 */
#include "app/panels/options/MVCropToolMoreController.h"

#include "app/controls/MVNumerFieldTableViewCell.h"
#include "app/controls/MVSegmentWideTableViewCell.h"
#include "app/controls/MVTableViewCell.h"
#include "engine/tools/KivCropTool.h"

#include <QLabel>

MVCropToolMoreController::MVCropToolMoreController(QWidget* parent) : MVToolMorePage(parent) {
    setObjectName(QStringLiteral("MVCropToolMoreController"));
    const int section = addSection();
    auto* ratio = new MVSegmentWideTableViewCell(QStringLiteral("Aspect Ratio"));
    ratio->setPropertyName(KivCropTool::AspectRatioKey);
    addRow(section, ratio);
    for (const auto& [key, title] : {std::pair{KivCropTool::AspectXKey, QStringLiteral("Ratio X")},
                                     std::pair{KivCropTool::AspectYKey, QStringLiteral("Ratio Y")}}) {
        auto* number = new MVNumerFieldTableViewCell(title);
        number->setPropertyName(key);
        addRow(section, number);
    }
    swapCell_ = new MVTableViewCell();
    swapCell_->setObjectName(QStringLiteral("swapCell"));
    swapCell_->textLabel()->setText(QStringLiteral("Swap Aspect Ratio"));
    addRow(section, swapCell_);
    // Comes last so that the table is loaded with all four rows in place.
    reloadData();
}

void MVCropToolMoreController::didSelectRowAtIndexPath(int section, int row) {
    // The null test comes first so that a swap cell already destroyed can't match a null lookup
    // result.
    if (swapCell_ && staticCell(section, row) == swapCell_)
        if (const auto crop = std::dynamic_pointer_cast<KivCropTool>(tool())) crop->swapAspectRatio();
    MVToolMorePage::didSelectRowAtIndexPath(section, row);
}
