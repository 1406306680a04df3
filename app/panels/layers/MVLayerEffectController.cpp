/*
 * Turns one effect's property set into a table of rows and binds the two together. setEffect
 * stores the effect, builds the rows and then binds them; the order matters, because the binding
 * goes through the table and needs its rows in place. Most cells carry the key of their property
 * as their property name, while colour rows are handed the property set and the object's name
 * directly. Rows are built once, so a later call with rows already there only binds again.
 */
#include "app/panels/layers/MVLayerEffectController.h"

#include "app/controls/MVActionTableViewCell.h"
#include "app/controls/MVSegmentWideTableViewCell.h"
#include "app/controls/MVSliderNumerWideTableViewCell.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/panels/presets/MVBasicPresetCell.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorPresetCell.h"
#include "app/panels/presets/MVGradientEditorRootController.h"
#include "app/panels/presets/MVGradientPresetCell.h"
#include "app/panels/presets/MVImageEditorRootController.h"
#include "app/panels/presets/MVPatternPresetCell.h"
#include "engine/document/KivEffect.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <QLabel>

namespace {

// Each key serves twice: it finds the property or object, and it names the cell made for it. The
// first three have rows of their own at the top, so the loop over all values in buildRows has to
// skip them.
const QString kEffectPageEnabled = QStringLiteral("enabled");
const QString kEffectPageBlending = QStringLiteral("blending");
const QString kEffectPageOpacity = QStringLiteral("opacity");
const QString kEffectPageColor = QStringLiteral("colorItem");
const QString kEffectPageColor2 = QStringLiteral("colorItem2");
const QString kEffectPageGradient = QStringLiteral("gradientItem");
const QString kEffectPagePattern = QStringLiteral("patternItem");

// Wide enough for the longest title ("Highlights Opacity").
constexpr double kEffectPageTitleWidth = 125;

// Returns the concrete cell type, so a caller can go on with calls such as setLabelWidth or
// setOpensOnStack. For the key "opacity" the object name is "opacityCell" and the property name
// stays "opacity".
template <class Cell>
Cell* effectPageNamed(Cell* cell, const QString& key) {
    cell->setObjectName(key + QStringLiteral("Cell"));
    cell->setPropertyName(key);
    return cell;
}

// The options of a list, separators left out.
int effectPageOptionCount(const KivProperty& property) {
    // The cast is unchecked: a property that has a data object must hold a KivPresetContainer
    // there. A null data object stays null and counts as no options.
    const auto list = std::static_pointer_cast<KivPresetContainer>(property.dataObj());
    const auto group = list ? list->currentGroup() : nullptr;
    if (!group) return 0;
    int count = 0;
    // Three options with one separator between them count as 3, so they still fit a segmented
    // control.
    for (const auto& item : group->items())
        if (item && !KivPresetGroup::isSeparator(*item)) ++count;
    return count;
}

// A value that is only off or on: 0 or 1, shown as it is, from no list.
bool effectPageIsSwitch(const KivProperty& property) {
    // The conversion factor matters: a value from 0 to 1 with a factor of 100, say, is shown on
    // another scale and gets a slider instead.
    return !property.dataObj() && property.minimumValue() == 0 && property.maximumValue() == 1 &&
           property.conversionFactor() == 1;
}

}  // namespace

MVLayerEffectController::MVLayerEffectController(QWidget* parent) : MVTableViewController(parent) {
    setObjectName(QStringLiteral("layerEffect"));
}

void MVLayerEffectController::setEffect(std::shared_ptr<KivEffect> effect) {
    // Null is accepted: the window title stays as it was, and buildRows and configure both return
    // early.
    effect_ = std::move(effect);
    if (effect_) setWindowTitle(effect_->name());
    buildRows();
    configure();
    reloadData();
}

// The first colour is named by its role only when the effect has a second one to tell it from;
// otherwise it is plain "Color". A name not known here comes back unchanged.
QString MVLayerEffectController::objectTitle(const QString& objectName) const {
    const bool twoColours = effect_ && effect_->needsColor2();
    if (objectName == kEffectPageColor) return twoColours ? QStringLiteral("Highlights Color") : QStringLiteral("Color");
    if (objectName == kEffectPageColor2) return QStringLiteral("Shadows Color");
    if (objectName == kEffectPageGradient) return QStringLiteral("Gradient");
    if (objectName == kEffectPagePattern) return QStringLiteral("Pattern");
    return objectName;
}

// Opacity and the sliders of the effect's own values both come through here, so their titles get
// the same width.
void MVLayerEffectController::addSliderRow(int section, const QString& key, const QString& title) {
    auto* cell = effectPageNamed(new MVSliderNumerWideTableViewCell(title), key);
    cell->setLabelWidth(kEffectPageTitleWidth);
    addRow(section, cell);
}

void MVLayerEffectController::addValueRow(int section, const QString& key, const KivProperty& property) {
    if (property.dataObj()) {
        // The data object is tested before the switch case, so a 0 to 1 value with a list is still
        // shown as a choice. Three options give segments, four give a pop-up; a list without a
        // current group counts 0 and gives segments.
        if (effectPageOptionCount(property) <= MaximumSegments)
            addRow(section, effectPageNamed(new MVSegmentWideTableViewCell(property.title()), key));
        else
            addRow(section, effectPageNamed(new MVBasicPresetCell(property.title()), key));
    } else if (effectPageIsSwitch(property)) {
        addRow(section, effectPageNamed(new MVSwitchTableViewCell(property.title()), key));
    } else {
        addSliderRow(section, key, property.title());
    }
}

void MVLayerEffectController::buildRows() {
    // The section count is what makes this run once: any section already there means that the rows
    // were built.
    if (!effect_ || !effect_->properties() || numberOfSections() > 0) return;
    const KivProperties& values = *effect_->properties();
    const int section = addSection();
    // Enabled, blending and opacity are each optional; a property the effect lacks simply leaves
    // no row.
    if (const auto enabled = values.propertyForKey(kEffectPageEnabled))
        addRow(section, effectPageNamed(new MVSwitchTableViewCell(enabled->title()), kEffectPageEnabled));
    if (const auto blending = values.propertyForKey(kEffectPageBlending))
        addRow(section, effectPageNamed(new MVBasicPresetCell(blending->title()), kEffectPageBlending));
    if (const auto opacity = values.propertyForKey(kEffectPageOpacity))
        addSliderRow(section, kEffectPageOpacity, opacity->title());

    // What the effect draws with: a row for each object it has.
    for (const KivObjectSlot& slot : values.objects()) {
        // A slot can be declared without holding an object, and such a slot gets no row.
        if (!values.objectNamed(slot.objectName)) continue;
        const QString& name = slot.objectName;
        if (name == kEffectPageGradient) {
            // This cell is made without a title, unlike the pattern and colour cells, so its label
            // is set afterwards.
            auto* cell = effectPageNamed(new MVGradientPresetCell, name);
            cell->textLabel()->setText(objectTitle(name));
            cell->setOpensOnStack(true);
            addRow(section, cell);
        } else if (name == kEffectPagePattern) {
            auto* cell = effectPageNamed(new MVPatternPresetCell(objectTitle(name)), name);
            cell->setOpensOnStack(true);
            addRow(section, cell);
        } else if (name == kEffectPageColor || name == kEffectPageColor2) {
            // The colour cell does not go through effectPageNamed, so it is given no property name
            // here. setObject ties it to the property set and the object's name instead, which is
            // also why didSelectRowAtIndexPath treats it apart.
            auto* cell = new MVColorPresetCell(objectTitle(name));
            cell->setObjectName(name + QStringLiteral("Cell"));
            cell->setOpensOnStack(true);
            cell->setObject(effect_->properties(), name);
            addRow(section, cell);
        }
    }

    // The values of the effect's kind in their keys' order.
    for (const auto& [key, property] : values.allProperties())
        if (property && key != kEffectPageEnabled && key != kEffectPageBlending && key != kEffectPageOpacity)
            addValueRow(section, key, *property);

    // The effect's actions: its values back to their defaults.
    if (values.hasActionNamed(KivEffect::ResetAction)) {
        // The row carries an action name rather than a property key, and has a section to itself
        // below the values.
        auto* reset = new MVActionTableViewCell(QStringLiteral("Reset"));
        reset->setObjectName(QStringLiteral("resetCell"));
        reset->setActionName(KivEffect::ResetAction);
        addRow(addSection(), reset);
    }
}

void MVLayerEffectController::didSelectRowAtIndexPath(int section, int row) {
    // The cast doubles as the test for a colour row; a null cell or any other kind goes to the
    // base class. A disabled colour row ignores the click rather than passing it on.
    auto* colour = dynamic_cast<MVColorPresetCell*>(tableCellForRowAtIndexPath(section, row));
    if (!colour) return MVTableViewController::didSelectRowAtIndexPath(section, row);
    if (colour->enabled()) colour->selectionAction(navigationController());
}

void MVLayerEffectController::configure() {
    if (!effect_ || !effect_->properties()) return;
    // The local copy keeps the property set alive through the three passes, which bind plain
    // values, named objects and actions in turn.
    const std::shared_ptr<KivProperties> values = effect_->properties();
    values->configureTableViewController(*this);
    values->configureObjectTableViewController(*this);
    values->configureActionTableViewController(*this);
}
