/*
 * Builds the more page from one static table: each inner list becomes a section, and each entry a
 * cell that carries the entry's key as its property name. The constructor walks the table once and
 * adds a reset row to section 0. Afterwards the table's order still counts, because the hidden
 * sections are worked out by comparing section numbers with the maximum of the "mode" property. A
 * selected row is checked against the reset row here and then passed on to the base page.
 */
#include "app/panels/options/MVTransformToolMoreController.h"

#include "app/controls/MVNumerFieldTableViewCell.h"
#include "app/controls/MVSegmentWideTableViewCell.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/tools/KivFreeTransformTool.h"

#include <QLabel>

namespace {

// Decides which cell class the constructor creates for an entry.
enum class Kind { Switch, Number, Segments };
struct RowEntry {
    Kind kind;
    const char* key;
    const char* title;
};

// The rows of sections 0 to 6.
const std::vector<std::vector<RowEntry>>& sections() {
    // The position in the outer list is the mode number, with 0 for the general options, so
    // inserting or reordering a section shifts what hiddenSections() hides. The key and title
    // pointers refer to string literals, which live as long as the program.
    static const std::vector<std::vector<RowEntry>> rows{
        {{Kind::Switch, "snap", "Snap"},
         {Kind::Segments, "mode", "Mode"},
         {Kind::Switch, "showPivot", "Show Pivot Point"},
         {Kind::Segments, "interpolation", "Interpolation"}},
        {{Kind::Switch, "scalePivot", "Scale - Use Pivot Point"},
         {Kind::Switch, "scaleRatio", "Scale - Keep Aspect Ratio"},
         {Kind::Number, "scaleX", "Scale X"},
         {Kind::Number, "scaleY", "Scale Y"}},
        {{Kind::Switch, "rotateStep", "Rotation - Step"}, {Kind::Number, "rotateAngle", "Rotation - Angle"}},
        {{Kind::Switch, "moveOneAxis", "Move - One Axis"}, {Kind::Number, "moveX", "Move X"}, {Kind::Number, "moveY", "Move Y"}},
        {{Kind::Switch, "skewPivot", "Skew - Use Pivot Point"}, {Kind::Number, "skewAngle", "Skew - Angle"}},
        {{Kind::Switch, "perspectivePivot", "Perspective - Use Pivot Point"},
         {Kind::Number, "perspectiveAngle", "Perspective - Angle"}},
        {{Kind::Segments, "freePoint", "Point"},
         {Kind::Number, "p1x", "P1 X"}, {Kind::Number, "p1y", "P1 Y"}, {Kind::Number, "p2x", "P2 X"},
         {Kind::Number, "p2y", "P2 Y"}, {Kind::Number, "p3x", "P3 X"}, {Kind::Number, "p3y", "P3 Y"},
         {Kind::Number, "p4x", "P4 X"}, {Kind::Number, "p4y", "P4 Y"}, {Kind::Number, "cx", "Pivot X"},
         {Kind::Number, "cy", "Pivot Y"}}};
    return rows;
}

}  // namespace

MVTransformToolMoreController::MVTransformToolMoreController(QWidget* parent) : MVToolMorePage(parent) {
    setObjectName(QStringLiteral("MVTransformToolMoreController"));
    for (const auto& rows : sections()) {
        const int section = addSection();
        for (const RowEntry& entry : rows) {
            const QString title = QLatin1String(entry.title);
            // A new Kind needs its own case below; without one the cell would still be null when
            // its name is set.
            MVBoundTableViewCell* cell = nullptr;
            switch (entry.kind) {
            case Kind::Switch: cell = new MVSwitchTableViewCell(title); break;
            case Kind::Number: cell = new MVNumerFieldTableViewCell(title); break;
            case Kind::Segments: cell = new MVSegmentWideTableViewCell(title); break;
            }
            cell->setObjectName(QLatin1String(entry.key));
            cell->setPropertyName(QLatin1String(entry.key));
            addRow(section, cell);
        }
        // The reset row is not in the table because it stands for an action and has no property
        // name to bind. Its pointer is kept so that a selection can be recognised.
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
    // The row is recognised by its cell and not by its number, so adding rows to section 0 does
    // not break it. With no tool, or a tool of another class, the cast gives null and the reset is
    // skipped, while the base handling still runs.
    if (resetPivotPointCell_ && staticCell(section, row) == resetPivotPointCell_)
        if (const auto transform = std::dynamic_pointer_cast<KivFreeTransformTool>(tool())) transform->resetPivotPoint();
    MVToolMorePage::didSelectRowAtIndexPath(section, row);
}

// Sections above the mode maximum are hidden: with a maximum of 4, sections 5 and 6 are returned;
// with 6 the loop adds nothing. Without a tool, its properties or a "mode" property, no section is
// hidden.
std::vector<int> MVTransformToolMoreController::hiddenSections() const {
    const auto properties = tool() ? tool()->properties() : nullptr;
    const auto mode = properties ? properties->propertyForKey(QStringLiteral("mode")) : nullptr;
    if (!mode) return {};
    const int maximum = static_cast<int>(mode->maximumValue());
    std::vector<int> hidden;
    for (int section = maximum + 1; section < static_cast<int>(sections().size()); ++section) hidden.push_back(section);
    return hidden;
}
