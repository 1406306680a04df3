#include "app/panels/options/MVTransformToolMoreController.h"

#include "app/controls/MVNumerFieldTableViewCell.h"
#include "app/controls/MVSegmentWideTableViewCell.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/tools/KivFreeTransformTool.h"

#include <QLabel>

namespace {

enum class Row { Switch, Number, Segments };
struct RowEntry {
    Row kind;
    const char* key;
    const char* title;
};

// The rows of sections 0 to 6.
const std::vector<std::vector<RowEntry>>& sections() {
    static const std::vector<std::vector<RowEntry>> rows{
        {{Row::Switch, "snap", "Snap"},
         {Row::Segments, "mode", "Mode"},
         {Row::Switch, "showPivot", "Show Pivot Point"},
         {Row::Segments, "interpolation", "Interpolation"}},
        {{Row::Switch, "scalePivot", "Scale - Use Pivot Point"},
         {Row::Switch, "scaleRatio", "Scale - Keep Aspect Ratio"},
         {Row::Number, "scaleX", "Scale X"},
         {Row::Number, "scaleY", "Scale Y"}},
        {{Row::Switch, "rotateStep", "Rotation - Step"}, {Row::Number, "rotateAngle", "Rotation - Angle"}},
        {{Row::Switch, "moveOneAxis", "Move - One Axis"}, {Row::Number, "moveX", "Move X"}, {Row::Number, "moveY", "Move Y"}},
        {{Row::Switch, "skewPivot", "Skew - Use Pivot Point"}, {Row::Number, "skewAngle", "Skew - Angle"}},
        {{Row::Switch, "perspectivePivot", "Perspective - Use Pivot Point"},
         {Row::Number, "perspectiveAngle", "Perspective - Angle"}},
        {{Row::Segments, "freePoint", "Point"},
         {Row::Number, "p1x", "P1 X"}, {Row::Number, "p1y", "P1 Y"}, {Row::Number, "p2x", "P2 X"},
         {Row::Number, "p2y", "P2 Y"}, {Row::Number, "p3x", "P3 X"}, {Row::Number, "p3y", "P3 Y"},
         {Row::Number, "p4x", "P4 X"}, {Row::Number, "p4y", "P4 Y"}, {Row::Number, "cx", "Pivot X"},
         {Row::Number, "cy", "Pivot Y"}}};
    return rows;
}

}  // namespace

MVTransformToolMoreController::MVTransformToolMoreController(QWidget* parent) : MVToolMorePage(parent) {
    setObjectName(QStringLiteral("MVTransformToolMoreController"));
    for (const auto& rows : sections()) {
        const int section = addSection();
        for (const RowEntry& entry : rows) {
            const QString title = QLatin1String(entry.title);
            MVBoundTableViewCell* cell = nullptr;
            switch (entry.kind) {
            case Row::Switch: cell = new MVSwitchTableViewCell(title); break;
            case Row::Number: cell = new MVNumerFieldTableViewCell(title); break;
            case Row::Segments: cell = new MVSegmentWideTableViewCell(title); break;
            }
            cell->setObjectName(QLatin1String(entry.key));
            cell->setPropertyName(QLatin1String(entry.key));
            addRow(section, cell);
        }
        if (section == 0) {
            resetPivotPointCell_ = new MVTableViewCell();
            resetPivotPointCell_->setObjectName(QStringLiteral("resetPivotPointCell"));
            resetPivotPointCell_->textLabel()->setText(QStringLiteral("Reset Pivot Point"));
            addRow(section, resetPivotPointCell_);
        }
    }
    reloadData();
}

void MVTransformToolMoreController::didSelectRowAtIndexPath(int section, int row) {
    if (resetPivotPointCell_ && staticCell(section, row) == resetPivotPointCell_)
        if (const auto transform = std::dynamic_pointer_cast<KivFreeTransformTool>(tool())) transform->resetPivotPoint();
    MVToolMorePage::didSelectRowAtIndexPath(section, row);
}

std::vector<int> MVTransformToolMoreController::hiddenSections() const {
    const auto properties = tool() ? tool()->properties() : nullptr;
    const auto mode = properties ? properties->propertyForKey(QStringLiteral("mode")) : nullptr;
    if (!mode) return {};
    const int maximum = static_cast<int>(mode->maximumValue());
    std::vector<int> hidden;
    for (int section = maximum + 1; section < static_cast<int>(sections().size()); ++section) hidden.push_back(section);
    return hidden;
}
