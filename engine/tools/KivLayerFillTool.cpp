/*
 * Runs the life of a modal fill and leaves the fill itself to subclasses. Activation sends every
 * setting to the drawable through updateParametersOfDrawable, later changes of a previewed setting
 * send them again, and done or cancel hands control back to the previous tool.
 */
#include "engine/tools/KivLayerFillTool.h"

#include "engine/tools/KivFillToolSupport.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivDrawable3.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

const KivToolClass& KivLayerFillTool::itemClass() {
    // The factory argument is null because this class is abstract: only its subclasses can be
    // created.
    static const KivToolClass c(QStringLiteral("KivLayerFillTool"), nullptr, &KivTool::itemClass());
    return c;
}

void KivLayerFillTool::buildProperties() {
    KivTool::buildProperties();
    KivAddToolOptions(*properties(),
                      {{"opacity", "Opacity", KivToolOption::Percent, 0, 1, 1, 0.05f, nullptr, false},
                       {"blending", "Blend Mode", KivToolOption::Choice, 1, 27, 1, 0, "layerBlendingsContainer"}});
    // Opacity and blending start from their defaults in every session.
    for (const char* key : {"opacity", "blending"}) properties()->propertyForKey(QLatin1String(key))->setSave(false);
}

void KivLayerFillTool::activate() {
    if (const auto image = KivFillToolSupport::activeImage()) image->updateActiveLayerSizeIfNecessary();
    KivTool::activate();
    updateParametersOfDrawable(true);
}

void KivLayerFillTool::doneWithUndoTitle(const QString& title) {
    const auto layer = KivFillToolSupport::activeLayer();
    if (const auto drawable = KivFillToolSupport::activeDrawable<KivDrawable3>(); layer && drawable) {
        // The order counts: the title is set before the blit it describes, and the pending commit
        // is finished before the tool changes below.
        layer->setBlitReason(title);
        drawable->blit();
        drawable->finishPendingCommit();
    }
    KivFillToolSupport::setActiveToolToPrevious();
}

void KivLayerFillTool::cancel() { KivFillToolSupport::setActiveToolToPrevious(); }

QVariantList KivLayerFillTool::keyCommands() const {
    return {QVariant(QVariantList{int(DoneKey), NoModifierKeyCommand, QStringLiteral("Done")}),
            QVariant(QVariantList{int(CancelKey), NoModifierKeyCommand, QStringLiteral("Cancel")})};
}

bool KivLayerFillTool::keyDown(int key) {
    switch (key) {
        case DoneKey: done(); return true;
        case CancelKey: cancel(); return true;
        default: return false;
    }
}

bool KivLayerFillTool::isPreviewedKey(const QString& key) const {
    return key == QLatin1String("opacity") || key == QLatin1String("blending") ||
           key == QLatin1String("lockTransparency");
}

void KivLayerFillTool::propertyChanged(const std::optional<QString>& key) {
    // While the tool is inactive a change is only stored, since activate() sends all settings
    // later. A notification without a key redraws nothing. The base class is told in every case.
    if (key && isActive() && isPreviewedKey(*key)) updateParametersOfDrawable(false);
    KivTool::propertyChanged(key);
}
