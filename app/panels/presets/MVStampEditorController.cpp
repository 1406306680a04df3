/*
 * Lays out the tip controls as four sections and binds them to two different sources: the tip's
 * own properties for the circle, square and image rows, and the brush's properties for the kind
 * picker. Before the kind is read or bound, the brush is asked to bring "stampType" in line with
 * the tip being edited, since the one property serves both the main and the second tip. A change
 * of kind comes back through brushPropertyChanged, which swaps the tip if needed and configures
 * the page again. setSecondStamp only stores its flag, so it has to be set before the page is
 * configured.
 */
#include "app/panels/presets/MVStampEditorController.h"

#include "app/panels/presets/MVGenericPresetCell.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "app/panels/presets/MVImageEditorRootController.h"
#include "app/panels/presets/MVImagePresetCell.h"
#include "engine/brush/KivCircleStamp.h"
#include "engine/brush/KivImageStamp.h"
#include "engine/brush/KivSquareStamp.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <cmath>

namespace {

const QString kStampType = QStringLiteral("stampType");

// A new default tip of the kind; null for a number that names none.
std::shared_ptr<KivStamp> defaultStampOfType(int type) {
    switch (type) {
    case KivStampTypeCircle: return KivCircleStamp::stamp();
    case KivStampTypeSquare: return KivSquareStamp::stamp();
    case KivStampTypeImage: return KivImageStamp::stamp();
    default: return nullptr;
    }
}

}  // namespace

MVStampEditorController::MVStampEditorController(QWidget* parent) : MVBrushPageController(parent) {
    setObjectName(QStringLiteral("MVStampEditorController"));
    using K = RowKind;
    // The order of these calls has to follow the Section enum, because hiddenSections returns kind
    // numbers directly as section indexes.
    addRows(QStringLiteral("Tip"), {{kStampType, QStringLiteral("Kind"), K::Option}});
    addRows(QStringLiteral("Circle"), {{QStringLiteral("diameter"), QStringLiteral("Size")},
                                       {QStringLiteral("hardness"), QStringLiteral("Hardness")},
                                       {QStringLiteral("squeeze"), QStringLiteral("Squeeze")},
                                       {QStringLiteral("angle"), QStringLiteral("Angle")}});
    addRows(QStringLiteral("Square"), {{QStringLiteral("diameter"), QStringLiteral("Size")},
                                       {QStringLiteral("hardness"), QStringLiteral("Hardness")},
                                       {QStringLiteral("border"), QStringLiteral("Border")},
                                       {QStringLiteral("squeeze"), QStringLiteral("Squeeze")},
                                       {QStringLiteral("angle"), QStringLiteral("Angle")}});
    addRows(QStringLiteral("Image"), {{QStringLiteral("imageItem"), QStringLiteral("Image"), K::Image},
                                      {QStringLiteral("size"), QStringLiteral("Size")},
                                      {QStringLiteral("squeeze"), QStringLiteral("Squeeze")},
                                      {QStringLiteral("angle"), QStringLiteral("Angle")}});
    // The cell is looked up once here, after its row has been added; a cell of another class
    // leaves imageCell_ null.
    imageCell_ = dynamic_cast<MVGenericPresetCell*>(cellForKey(QStringLiteral("imageItem")));
    // A tip keeps its picture inverted (light paints); the stamps screen shows
    // it as the library does.
    if (auto* picture = dynamic_cast<MVImagePresetCell*>(imageCell_)) picture->setInvert(true);
}

std::shared_ptr<KivStamp> MVStampEditorController::editedStamp() const {
    if (!brush()) return nullptr;
    return secondStamp_ ? brush()->secondStamp() : brush()->stamp();
}

void MVStampEditorController::updateStampTypeProperty() const {
    if (!brush()) return;
    if (secondStamp_) brush()->updateStampTypePropertyForSecondStamp();
    else brush()->updateStampTypeProperty();
}

int MVStampEditorController::brushStampType() const {
    updateStampTypeProperty();
    return brush() && brush()->properties() ? brush()->properties()->integerForKey(kStampType) : 0;
}

std::vector<int> MVStampEditorController::hiddenSections() const {
    // No section is hidden while the page is configuring, or when there is no brush or no kind
    // property to tell the current kind.
    if (isConfiguring() || !brush() || !brush()->properties()) return {};
    const auto property = brush()->properties()->propertyForKey(kStampType);
    if (!property) return {};
    const int type = brushStampType();
    std::vector<int> hidden;
    // The property's range gives the kinds to go through: with a range of 1 to 3 and current kind
    // 2 the result is {1, 3}. Section 0, the picker, stays visible as long as the range starts
    // above 0.
    for (int kind = int(property->minimumValue()); kind <= property->maximumValue(); ++kind)
        if (kind != type) hidden.push_back(kind);
    return hidden;
}

void MVStampEditorController::bindControls() {
    updateStampTypeProperty();
    if (const auto stamp = editedStamp(); stamp && stamp->properties()) {
        stamp->properties()->configureTableViewController(*this);
        stamp->properties()->configureObjectTableViewController(*this);
    }
    // The kind picker only: the tips' keys are not the brush's.
    if (const auto& properties = brush()->properties()) properties->configureTableViewController(*this);
}

void MVStampEditorController::brushPropertyChanged(const KivProperty& property) {
    // Properties are told apart by address, so only the brush's own "stampType" object gets past
    // this line; changes to its other properties are left alone.
    if (!brush() || brush()->properties()->propertyForKey(kStampType).get() != &property) return;
    // Rounds rather than truncates, so a value of 1.9999 still means kind 2.
    const int type = int(std::lround(property.value()));
    // No row keeps the old tip's objects.
    KivProperties::unconfigureObjectTableViewController(*this);
    const auto stamp = editedStamp();
    // A tip that already has the picked kind is kept with its settings. A number that names no
    // kind yields no default tip, and the brush then keeps the one it has.
    if (!stamp || stamp->type() != type) {
        if (const auto fresh = defaultStampOfType(type)) {
            if (secondStamp_) brush()->setSecondStamp(fresh);
            else brush()->setStamp(fresh);
        }
    }
    // Needed for a kept tip as well, because the object rows were unbound above in either case.
    configure();
}
