/*
 * Keeps a fill preview in step with the tool's options. Changes to the colour or to a property
 * arrive through the two change callbacks, which push the complete set of parameters to the active
 * layer's drawable while the tool is active. fillWithColor takes the same path and then commits at
 * once.
 */
#include "engine/tools/KivFillTool.h"

#include "engine/tools/KivFillToolSupport.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivFillDrawable.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"

const KivToolClass& KivFillTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivFillTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivFillTool>()); },
        &KivLayerFillTool::itemClass(), static_cast<qint64>(KivToolType::Fill), QStringLiteral("fill"));
    return c;
}

void KivFillTool::buildProperties() {
    KivLayerFillTool::buildProperties();
    KivAddToolOptions(*properties(),
                      {{"lockTransparency", "Lock Transparency", KivToolOption::Choice, 0, 1, 0, 0, nullptr, false}});
}

void KivFillTool::updateParametersOfDrawable(bool) {
    const auto drawable = KivFillToolSupport::activeDrawable<KivFillDrawable>();
    const auto& own = properties();
    // Does nothing when the active layer's drawable is of another kind.
    if (!drawable || !own) return;
    drawable->setFillOpacity(own->floatForKey(QStringLiteral("opacity")));
    drawable->setFillBlendMode(own->integerForKey(QStringLiteral("blending")));
    drawable->setFillColor(KivFillToolSupport::colorOf(color()));
    drawable->setLockTransparency(own->boolForKey(QStringLiteral("lockTransparency")));
    // Comes last so that one refresh covers all four values.
    drawable->refresh();
}

void KivFillTool::objectChanged(const QString& name) {
    // The base class handles the change first; only "color" needs a push from here.
    KivLayerFillTool::objectChanged(name);
    if (isActive() && name == QLatin1String("color")) updateParametersOfDrawable(true);
}

void KivFillTool::childObjectOrPropertyChanged() {
    if (isActive()) updateParametersOfDrawable(true);
    KivLayerFillTool::childObjectOrPropertyChanged();
}

void KivFillTool::fillWithColor(const Color& fillColor, const QString& undoTitle) {
    const auto& own = properties();
    if (!own) return;
    own->setFloat(1.0f, QStringLiteral("opacity"));
    own->setFloat(1.0f, QStringLiteral("blending"));
    setColor(KivColorPresetItem::colorWithColor(fillColor));
    // Pushed explicitly, since the change callbacks send nothing while the tool is inactive; the
    // drawable must hold these values before the commit.
    updateParametersOfDrawable(true);
    doneWithUndoTitle(undoTitle);
}
