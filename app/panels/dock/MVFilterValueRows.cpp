/*
 * Turns a filter's property set into descriptions of panel rows: plain values plus functions that
 * read and write the filter. Each key that has a property goes to one group, tested in a fixed
 * order: edge mode, option list, on/off switch, and otherwise a number. The functions hold the
 * filter weakly and fetch its property set anew on each call, so the rows don't keep the filter
 * alive. Render filters get colour rows on top of that.
 */
#include "app/panels/dock/MVFilterValueRows.h"

#include "engine/adjustments/KivCheckerboardFilter.h"
#include "engine/adjustments/KivRenderFilter.h"
#include "engine/properties/KivOptionLists.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

namespace {

const QString kPixels = QStringLiteral(" px");
const QString kDegrees = QStringLiteral("°");
const QString kPercent = QStringLiteral(" %");

// The unit's mark after a shown number.
QString suffixOf(KivUnit unit) {
    switch (unit) {
    case KivUnitPixel: return kPixels;
    case KivUnitPercent: return kPercent;
    case KivUnitDegree: return kDegrees;
    // Other units show the bare number.
    default: return {};
    }
}

// The option list a value chooses from (other than the edge modes), if any.
const KivOptionList* optionListOf(const KivProperty& p) {
    const auto object = p.dataObj();
    if (!object) return nullptr;
    // The list is recognised by identity: the property must hold the shared container itself, not
    // an equal one.
    if (object == KivPresetManager::sharedInstance()->coordinateChangesPresetContainer())
        return &KivOptionLists::coordinateChanges();
    return nullptr;
}

// An on/off value: 0 or 1 in whole steps, shown as it is.
bool isSwitch(const KivProperty& p) {
    // All five conditions must hold. A value from 0 to 1 in steps of 0.01, for example, stays a
    // number row.
    return p.minimumValue() == 0 && p.maximumValue() == 1 && p.incrementStep() == 1 && p.conversionFactor() == 1 &&
           p.displayUnit() == KivUnitNone;
}

// A render filter's first ("color") or second ("color2") colour.
MVFilterValueRows::Colour colourOf(const std::shared_ptr<KivRenderFilter>& filter, bool second) {
    // Once the filter is gone, the getter answers black and the setter does nothing.
    const std::weak_ptr<KivRenderFilter> weak = filter;
    return {second ? QStringLiteral("color2") : QStringLiteral("color"),
            second ? QStringLiteral("Color 2") : QStringLiteral("Color"),
            [weak, second] {
                const auto f = weak.lock();
                return f ? (second ? f->color2() : f->color()) : Color::blackColor();
            },
            [weak, second](const Color& colour) {
                if (const auto f = weak.lock()) second ? f->setColor2(colour) : f->setColor(colour);
            },
            second ? Color::whiteColor() : Color::blackColor()};
}

// The rows of the filter's property set, in the order its values were added:
// the edge mode as its combo box, on/off values as check boxes, the others as
// numbers shown in their unit.
MVFilterValueRows rowsOfProperties(const std::shared_ptr<KivFilterable>& filter) {
    MVFilterValueRows rows;
    const auto values = filter->properties();
    const std::weak_ptr<KivFilterable> weak = filter;
    // Makes the reading function for one key. It answers 0 when the filter or its property set is
    // gone; the writing counterpart below then does nothing.
    const auto getter = [weak](const QString& key) {
        return [weak, key] {
            const auto f = weak.lock();
            const auto set = f ? f->properties() : nullptr;
            return set ? double(set->floatForKey(key)) : 0.0;
        };
    };
    const auto setter = [weak](const QString& key) {
        return [weak, key](double value) {
            const auto f = weak.lock();
            if (const auto set = f ? f->properties() : nullptr) set->setFloat(float(value), key);
        };
    };
    for (const QString& key : filter->propertyKeys()) {
        const auto p = values ? values->propertyForKey(key) : nullptr;
        // A key without a property gives no row, so a filter without a property set ends up with
        // no value rows.
        if (!p) continue;
        if (key == QStringLiteral("edgeMode")) {
            // Copied into the lambdas by value, since the rows outlive this loop. The wrappers
            // only convert between the stored float and the mode's whole number.
            const auto get = getter(key);
            const auto set = setter(key);
            rows.edgeMode = MVFilterValueRows::Option{[get] { return int(get()); }, [set](int mode) { set(mode); },
                                                      int(p->defaultValue())};
            // Counts the number rows collected so far: with two numbers ahead of the edge mode
            // this is 2. Choices and switches don't count, as they sit in groups of their own.
            rows.edgeModeAfter = rows.numbers.size();
            continue;
        }
        if (const KivOptionList* options = optionListOf(*p)) {
            const auto get = getter(key);
            const auto set = setter(key);
            QStringList items;
            // Separators are dropped, so the titles follow one another without gaps.
            for (const KivOptionRow& row : options->rows)
                if (!row.isSeparator()) items.append(row.name);
            rows.choices.push_back({key, p->title(), items, int(p->defaultValue()), [get] { return int(get()); },
                                    [set](int value) { set(value); }});
            continue;
        }
        if (isSwitch(*p)) {
            const auto get = getter(key);
            const auto set = setter(key);
            QString title = p->title();
            // Only the first letter is raised; the check keeps an empty title from being indexed.
            if (!title.isEmpty()) title[0] = title[0].toUpper();
            rows.switches.push_back({key, title, [get] { return get() != 0; }, [set](bool on) { set(on ? 1 : 0); },
                                     p->defaultValue() != 0});
            continue;
        }
        // Filled by position, so this order must match the fields of Number. The limits and the
        // default go in as stored, with the conversion factor beside them for display: 1.5 with a
        // factor of 2 shows as 3.
        rows.numbers.push_back({key, p->title(), p->minimumValue(), p->maximumValue(), p->defaultValue(),
                                p->decimalPlacesForUnit(p->displayUnit()), suffixOf(p->displayUnit()),
                                p->conversionFactor(), getter(key), setter(key)});
    }
    return rows;
}

}  // namespace

MVFilterValueRows MVFilterValueRows::forFilter(const std::shared_ptr<KivFilterable>& filter) {
    if (!filter) return {};
    MVFilterValueRows rows = rowsOfProperties(filter);
    if (const auto render = std::dynamic_pointer_cast<KivRenderFilter>(filter)) {
        // The second colour is added for the checkerboard only; other render filters have just the
        // first.
        rows.colours = {colourOf(render, false)};
        if (std::dynamic_pointer_cast<KivCheckerboardFilter>(filter)) rows.colours.push_back(colourOf(render, true));
    }
    return rows;
}
