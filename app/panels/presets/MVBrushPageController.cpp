/*
 * Builds table pages from row descriptions and keeps their cells bound to one brush. addRows makes
 * the cells and records them by key; setBrush stores the brush and calls configure, which binds
 * with nothing hidden and then reloads so that hiding takes effect. Two observers bring later
 * changes back: a changed property of this brush goes to enablingSwitchChanged or
 * brushPropertyChanged, while preset changes go to presetItemChanged unfiltered. Derived pages add
 * rows in their constructors and override these hooks.
 */
#include "app/panels/presets/MVBrushPageController.h"

#include "app/controls/MVSliderNumerWideTableViewCell.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/controls/MVTableViewCell.h"
#include "app/panels/presets/MVBasicPresetCell.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorPresetCell.h"
#include "app/panels/presets/MVGenericPresetCell.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
// The image row keeps its editor screen in a guarded pointer, which needs the class.
#include "app/panels/presets/MVImageEditorRootController.h"
#include "app/panels/presets/MVImagePresetCell.h"
#include "app/panels/presets/MVPatternPresetCell.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "platform/NotificationCenter.h"

#include <QLabel>

#include <algorithm>

MVBrushPageController::MVBrushPageController(QWidget* parent) : MVTableViewController(parent) {
    // The page alone owns alive_, so the weak pointer handed over with both observers expires when
    // the page is destroyed.
    const std::weak_ptr<const void> alive(alive_);
    const auto center = NotificationCenter::defaultCenter();
    center->addObserver(
        this, KivProperty::ValueChangedNotification, nullptr,
        [this](const Notification& notification) { propertyValueChanged(notification); }, alive);
    center->addObserver(
        this, KivPresetItem::DidChangeNotification, nullptr,
        [this](const Notification& notification) { presetItemChanged(notification.object().toMap()); }, alive);
}

MVBrushPageController::~MVBrushPageController() { NotificationCenter::defaultCenter()->removeObserver(this); }

std::shared_ptr<KivBrushesPresetContainer> MVBrushPageController::brushesContainer() {
    // The cast gives null if the manager's container is of another type, so callers have to test
    // the result.
    return std::dynamic_pointer_cast<KivBrushesPresetContainer>(KivPresetManager::sharedInstance()->brushesContainer());
}

std::shared_ptr<KivPresetContainer> MVBrushPageController::presetContainer() const {
    return KivPresetManager::sharedInstance()->brushesContainer();
}

std::shared_ptr<KivPresetItem> MVBrushPageController::editedPresetItem() const { return brush_; }

// A null brush is accepted: configure then skips the binding and hiddenSections hides nothing.
void MVBrushPageController::setBrush(const std::shared_ptr<KivBrushPresetItem>& brush) {
    brush_ = brush;
    configure();
}

void MVBrushPageController::configure() {
    configuring_ = true;
    // Every section is laid out while binding, so that hidden rows are bound too.
    reloadData();
    if (brush_) bindControls();
    configuring_ = false;
    // With the flag cleared, hiddenSections answers for real again. On the jitter page with its
    // switch off, the first reload lays out sections 0 to 5 and this one leaves section 0.
    reloadData();
}

void MVBrushPageController::bindControls() {
    const auto& properties = brush_->properties();
    if (!properties) return;
    properties->configureTableViewController(*this);
    properties->configureObjectTableViewController(*this);
    // addRows gives colour cells no property name, so they are bound here by handing them the
    // property set and their key.
    for (const auto& [key, cell] : keyedCells_)
        if (auto* colour = dynamic_cast<MVColorPresetCell*>(cell)) colour->setObject(properties, key);
}

// Sections are hidden only when there is a key, a brush with properties and a switch that is off;
// otherwise the whole page shows. The pattern page with its switch off answers {1}.
std::vector<int> MVBrushPageController::hiddenSections() const {
    const auto key = sectionEnabledKey();
    if (configuring_ || !key || !brush_ || !brush_->properties()) return {};
    if (brush_->properties()->boolForKey(*key)) return {};
    return sectionsHiddenWhileDisabled();
}

// The value can be ignored because the last reload in configure reads the switch again through
// hiddenSections.
void MVBrushPageController::enablingSwitchChanged(bool) {
    configure();
}

void MVBrushPageController::propertyValueChanged(const Notification& notification) {
    const KivProperty* property = notification.senderAs<KivProperty>();
    // The observer names no sender, so changes from other property sets arrive too; comparing the
    // owning set keeps those of this brush.
    if (!property || !brush_ || !brush_->properties() || property->properties() != brush_->properties()) return;
    const auto key = sectionEnabledKey();
    // The switch is recognised by the identity of its property object and goes to its own hook, so
    // brushPropertyChanged is not told of it.
    if (key && brush_->properties()->propertyForKey(*key).get() == property)
        enablingSwitchChanged(brush_->properties()->boolForKey(*key));
    else
        brushPropertyChanged(*property);
}

// The kind of change, the key and the item must all match; the item is compared by pointer, so an
// equal copy of the brush does not count.
bool MVBrushPageController::isObjectChangeOfBrush(const QVariantMap& change, const QString& key) const {
    return brush_ && change.value(QStringLiteral("change")).toInt() == KivPresetItem::ObjectChange &&
           change.value(QStringLiteral("key")).toString() == key &&
           change.value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>() == brush_;
}

// Building the rows ---------------------------------------------------------------------------

int MVBrushPageController::addRows(const QString& title, std::initializer_list<Row> rows) {
    // Sections are numbered by the order of these calls, and sectionsHiddenWhileDisabled refers to
    // them by that number.
    const int section = addSection(title);
    for (const Row& row : rows) {
        MVTableViewCell* cell = nullptr;
        switch (row.kind) {
        case RowKind::Slider: {
            auto* slider = new MVSliderNumerWideTableViewCell(row.title);
            slider->setPropertyName(row.key);
            cell = slider;
            break;
        }
        case RowKind::Switch: {
            auto* toggle = new MVSwitchTableViewCell(row.title);
            toggle->setPropertyName(row.key);
            cell = toggle;
            break;
        }
        case RowKind::Option: {
            auto* option = new MVBasicPresetCell(row.title);
            option->setPropertyName(row.key);
            cell = option;
            break;
        }
        case RowKind::Color: cell = new MVColorPresetCell(row.title); break;
        case RowKind::Preset: {
            auto* preset = new MVGenericPresetCell;
            preset->setPropertyName(row.key);
            preset->textLabel()->setText(row.title);
            cell = preset;
            break;
        }
        case RowKind::Image:
        case RowKind::Pattern: {
            // The conditional needs a common pointer type, which it has because one of the two
            // cell classes derives from the other.
            auto* picture = row.kind == RowKind::Image ? new MVImagePresetCell(row.title)
                                                       : new MVPatternPresetCell(row.title);
            picture->setPropertyName(row.key);
            cell = picture;
            break;
        }
        }
        // A key of "wetness" gives the object name "wetnessCell". The cell is used from here on
        // without a null test, so a new RowKind needs a case of its own above.
        cell->setObjectName(row.key + QStringLiteral("Cell"));
        keyedCells_.emplace_back(row.key, cell);
        addRow(section, cell);
    }
    return section;
}

MVTableViewCell* MVBrushPageController::cellForKey(const QString& key) const {
    // Searches in the order the rows were added, so the first of two rows with the same key would
    // win. Disclosure rows are not in this list.
    const auto found = std::find_if(keyedCells_.begin(), keyedCells_.end(),
                                    [&key](const auto& entry) { return entry.first == key; });
    return found == keyedCells_.end() ? nullptr : found->second;
}

MVTableViewCell* MVBrushPageController::addDisclosureRow(int section, const QString& title, std::function<void()> open) {
    auto* cell = new MVTableViewCell;
    cell->textLabel()->setText(title);
    cell->setAccessoryType(MVTableViewCell::Accessory::DisclosureIndicator);
    // The callback is stored beside the cell's pointer, and the cell gets no key, so bindControls
    // passes over it.
    disclosures_.emplace_back(cell, std::move(open));
    addRow(section, cell);
    return cell;
}

void MVBrushPageController::didSelectRowAtIndexPath(int section, int row) {
    // The click is resolved to a cell first, so the callbacks need not know which section or row
    // they ended up in.
    MVTableViewCell* cell = staticCell(section, row);
    const auto found = std::find_if(disclosures_.begin(), disclosures_.end(),
                                    [cell](const auto& entry) { return entry.first == cell; });
    if (found == disclosures_.end()) {
        MVTableViewController::didSelectRowAtIndexPath(section, row);
        return;
    }
    // A disabled disclosure row swallows the click: its page does not open and the base class is
    // not asked either.
    if (cell->enabled()) found->second();
}
