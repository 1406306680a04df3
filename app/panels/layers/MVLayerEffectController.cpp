#include "app/panels/layers/MVLayerEffectController.h"

#include "app/controls/MVSliderNumerTableViewCell.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/panels/layers/MVLayerOptionsContoller.h"
#include "app/panels/presets/MVBasicPresetCell.h"
#include "engine/document/KivEffect.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

namespace {

const QString kEnabled = QStringLiteral("enabled");
const QString kBlending = QStringLiteral("blending");
const QString kOpacity = QStringLiteral("opacity");

template <class Cell>
Cell* named(Cell* cell, const QString& key) {
    cell->setObjectName(key + QStringLiteral("Cell"));
    cell->setPropertyName(key);
    return cell;
}

}  // namespace

MVLayerEffectController::MVLayerEffectController(QWidget* parent) : MVTableViewController(parent) {
    setObjectName(QStringLiteral("layerEffect"));
}

void MVLayerEffectController::setEffect(std::shared_ptr<KivEffect> effect) {
    effect_ = std::move(effect);
    buildRows();
    configure();
    reloadData();
}

void MVLayerEffectController::buildRows() {
    if (!effect_ || !effect_->properties() || numberOfSections() > 0) return;
    const KivProperties& values = *effect_->properties();
    const int section = addSection();
    if (const auto enabled = values.propertyForKey(kEnabled))
        addRow(section, named(new MVSwitchTableViewCell(enabled->title()), kEnabled));
    if (const auto blending = values.propertyForKey(kBlending))
        addRow(section, named(new MVBasicPresetCell(blending->title()), kBlending));
    // The common opacity, then the values of the effect's kind in their keys' order.
    std::vector<QString> keys;
    if (values.hasPropertyForKey(kOpacity)) keys.push_back(kOpacity);
    for (const auto& [key, property] : values.allProperties())
        if (property && key != kEnabled && key != kBlending && key != kOpacity) keys.push_back(key);
    for (const QString& key : keys)
        addRow(section, named(new MVSliderNumerTableViewCell(values.propertyForKey(key)->title()), key));
}

void MVLayerEffectController::configure() {
    if (!effect_ || !effect_->properties()) return;
    const std::shared_ptr<KivProperties> values = effect_->properties();
    values->configureTableViewController(*this);
    values->configureObjectTableViewController(*this);
    values->configureActionTableViewController(*this);
    // The blend modes' list for the pop-up, as the layer's own blend mode has it.
    for (int row = 0; row < numberOfRowsInSection(0); ++row)
        if (auto* blending = dynamic_cast<MVBasicPresetCell*>(staticCell(0, row)))
            MVLayerOptionsContoller::bindOptionList(*blending, values->propertyForKey(kBlending),
                                                    KivPresetManager::sharedInstance()->layerBlendingsContainer());
}
