/*
 * Builds the more page from a static table of rows and binds the rows to the tool, its brush and
 * the active document. The constructor creates all the cells without needing a tool; setTool must
 * then come before viewDidLoad, which binds once. The same two predicates, brushRows and
 * symmetryRows, decide both which sections are hidden and which extra property sets are bound.
 */
#include "app/panels/options/MVToolMoreTableController.h"

#include "app/controls/MVActionTableViewCell.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderTableViewCell.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/panels/options/MVToolMoreNavController.h"
#include "engine/brush/KivBrushInterface.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolDocument.h"

namespace {

enum class RowKind { Slider, Switch, Action };

// One line of the page: the key is a property name for sliders and switches, and an action name
// for action rows.
struct Row {
    int section;
    RowKind kind;
    const char* key;
    const char* title;
};

// Rows are added to their sections in this order. Keys must stay unique, since cellForKey returns
// the first match.
const Row kRows[] = {
    {MVToolMoreTableController::ToolSection, RowKind::Slider, "opacity", "Opacity"},
    {MVToolMoreTableController::ToolSection, RowKind::Slider, "flow", "Flow"},
    {MVToolMoreTableController::ToolSection, RowKind::Slider, "strength", "Strength"},
    {MVToolMoreTableController::BrushSection, RowKind::Slider, "spacing", "Spacing"},
    {MVToolMoreTableController::BrushSection, RowKind::Slider, "smoothing", "Smoothing"},
    {MVToolMoreTableController::BrushSection, RowKind::Switch, "airbrush", "Airbrush"},
    {MVToolMoreTableController::SymmetrySection, RowKind::Switch, "symmEnabled", "Symmetry"},
    {MVToolMoreTableController::SymmetrySection, RowKind::Switch, "symmVisible", "Show Axis"},
    {MVToolMoreTableController::SymmetrySection, RowKind::Switch, "symmEditable", "Edit Axis"},
    {MVToolMoreTableController::SymmetrySection, RowKind::Action, "symmHorizontal", "Horizontal Axis"},
    {MVToolMoreTableController::SymmetrySection, RowKind::Action, "symmVertical", "Vertical Axis"},
};

// Makes the cell for a row's kind and stores the key in it for the later binding. A new RowKind
// needs its own case here, or cell stays null and the setObjectName call below the switch
// dereferences it.
MVTableViewCell* makeCell(const Row& row) {
    const QString key = QString::fromLatin1(row.key);
    const QString title = QString::fromLatin1(row.title);
    MVTableViewCell* cell = nullptr;
    switch (row.kind) {
    case RowKind::Slider: {
        auto* slider = new MVSliderTableViewCell(title);
        slider->setPropertyName(key);
        cell = slider;
        break;
    }
    case RowKind::Switch: {
        auto* toggle = new MVSwitchTableViewCell(title);
        toggle->setPropertyName(key);
        cell = toggle;
        break;
    }
    case RowKind::Action: {
        auto* action = new MVActionTableViewCell(title);
        action->setActionName(key);
        cell = action;
        break;
    }
    }
    cell->setObjectName(key + QStringLiteral("Cell"));
    return cell;
}

}  // namespace

MVToolMoreTableController::MVToolMoreTableController(QWidget* parent) : MVTableViewController(parent) {
    setObjectName(QStringLiteral("toolMorePage"));
    // The sections must be added in the order of the Section enum, because addRow takes the enum
    // value as the section's index.
    addSection(QStringLiteral("Tool"));
    addSection(QStringLiteral("Brush"));
    addSection(QStringLiteral("Symmetry"));
    for (const Row& row : kRows) {
        MVTableViewCell* cell = makeCell(row);
        addRow(row.section, cell);
        cells_.emplace_back(QString::fromLatin1(row.key), cell);
    }
    resize(320, 400);
}

void MVToolMoreTableController::viewDidLoad() {
    if (loaded_) return;
    // Set before binding, so a repeated call returns at once and the rows are not bound again.
    loaded_ = true;
    configure();
    reloadData();
}

bool MVToolMoreTableController::brushRows() const { return tool_ && tool_->needsBrush(); }

// Needs both a freehand tool and its permission; a null tool casts to null and gives false.
bool MVToolMoreTableController::symmetryRows() const {
    const auto freehand = std::dynamic_pointer_cast<KivFreehandTool>(tool_);
    return freehand && freehand->symmetryAllowed();
}

// With no tool both sections are hidden, giving {1, 2}; a brush tool that may not mirror its
// strokes gives {2}.
std::vector<int> MVToolMoreTableController::hiddenSections() const {
    std::vector<int> hidden;
    if (!brushRows()) hidden.push_back(BrushSection);
    if (!symmetryRows()) hidden.push_back(SymmetrySection);
    return hidden;
}

MVTableViewCell* MVToolMoreTableController::cellForKey(const QString& key) const {
    for (const auto& [name, cell] : cells_)
        if (name == key) return cell;
    return nullptr;
}

// Binds the tool's own property set first, then the brush's and the document's where those
// sections are shown. Without a tool or its properties it returns before binding or dimming
// anything.
void MVToolMoreTableController::configure() {
    const auto properties = tool_ ? tool_->properties() : nullptr;
    if (!properties) return;
    properties->configureTableViewController(*this);
    properties->configureObjectTableViewController(*this);
    properties->configureActionTableViewController(*this);
    if (brushRows()) {
        // The tool's brush may be null or lack the brush interface; its rows are then left
        // unbound.
        const auto brush = std::dynamic_pointer_cast<KivBrushInterface>(tool_->brush());
        if (const auto brushProperties = brush ? brush->brushProperties() : nullptr)
            brushProperties->configureTableViewController(*this);
    }
    if (symmetryRows()) {
        const auto document = KivToolDocument::active();
        if (const auto documentProperties = document ? document->imageProperties() : nullptr)
            documentProperties->configureTableViewController(*this);
    }
    // The tool rows of parameters this tool does not have stay dimmed.
    for (const Row& row : kRows) {
        if (row.section != ToolSection) continue;
        auto* slider = dynamic_cast<MVSliderTableViewCell*>(cellForKey(QString::fromLatin1(row.key)));
        // This has to run after the binding above: a slider that still has no property found no
        // match for its key. A tool with opacity but no flow keeps Opacity enabled and dims Flow.
        if (slider) slider->setEnabled(slider->slider()->MVBoundControl::property() != nullptr);
    }
}

void MVToolMoreTableController::pushPage(MVToolMoreTableController* page) {
    MVNavigationController* stack = navigationController();
    if (!page || !stack) return;
    // The tool goes in before viewDidLoad, since a page binds once and would otherwise load
    // without it.
    page->setTool(tool_);
    stack->pushViewController(page, true);
    page->viewDidLoad();
}

void MVToolMoreTableController::closeAction() {
    if (auto* stack = dynamic_cast<MVToolMoreNavController*>(navigationController())) stack->closeAction();
}
