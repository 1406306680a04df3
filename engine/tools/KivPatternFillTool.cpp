/*
 * Keeps the active pattern fill drawable in step with the tool's options and pattern. Setting a
 * pattern or changing the "pattern" object while the tool is active leads to
 * updateParametersOfDrawable, which writes the values and then refreshes the drawable. While the
 * tool is inactive, those two paths leave the drawable alone.
 */
#include "engine/tools/KivPatternFillTool.h"

#include "engine/tools/KivFillToolSupport.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivPatternFillDrawable.h"
#include "engine/brush/KivPatternItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

const KivToolClass& KivPatternFillTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivPatternFillTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivPatternFillTool>()); },
        &KivLayerFillTool::itemClass(), static_cast<qint64>(KivToolType::PatternFill), QStringLiteral("patternfill"));
    return c;
}

void KivPatternFillTool::buildProperties() {
    // The parent has to run here: updateParametersOfDrawable reads "opacity" and "blending", which
    // are not among the options added below.
    KivLayerFillTool::buildProperties();
    KivProperties& p = *properties();
    KivAddToolOptions(p, {{"scale", "Scale", KivToolOption::Percent, 0.01f, 10, 1, 0.05f, nullptr, false},
                          {"lockTransparency", "Lock Transparency", KivToolOption::Choice, 0, 1, 0, 0, nullptr, false}});
    const auto scale = p.propertyForKey(QStringLiteral("scale"));
    scale->setConversionFactor(100);
    scale->setSave(false);
}

std::shared_ptr<KivPatternItem> KivPatternFillTool::currentPattern() const {
    if (auto own = std::dynamic_pointer_cast<KivPatternItem>(pattern())) return own;
    // May be null, as there is no default pattern to fall back on, unlike in the pattern bucket.
    return fillPattern_;
}

void KivPatternFillTool::setFillPattern(const std::shared_ptr<KivPatternItem>& pattern) {
    fillPattern_ = pattern;
    // The new pattern goes through currentPattern, so it does not show while the tool's own
    // pattern object is usable.
    if (isActive()) updateParametersOfDrawable(true);
}

bool KivPatternFillTool::isPreviewedKey(const QString& key) const {
    // Adds the scale to the parent's keys, as the parent has no such option of its own.
    return key == QLatin1String("scale") || KivLayerFillTool::isPreviewedKey(key);
}

void KivPatternFillTool::updateParametersOfDrawable(bool withPattern) {
    const auto drawable = KivFillToolSupport::activeDrawable<KivPatternFillDrawable>();
    const auto& own = properties();
    if (!drawable || !own) return;
    drawable->setFillOpacity(own->floatForKey(QStringLiteral("opacity")));
    drawable->setFillBlendMode(own->integerForKey(QStringLiteral("blending")));
    drawable->setFillScale(own->floatForKey(QStringLiteral("scale")));
    drawable->setLockTransparency(own->boolForKey(QStringLiteral("lockTransparency")));
    // A null pattern is not passed on, so the drawable then keeps the pattern it had.
    if (withPattern)
        if (const auto fillPattern = currentPattern()) drawable->setFillPattern(fillPattern);
    // Comes after the setters, so that one refresh takes in every changed value.
    drawable->refresh();
}

void KivPatternFillTool::objectChanged(const QString& name) {
    KivLayerFillTool::objectChanged(name);
    if (isActive() && name == QLatin1String("pattern")) updateParametersOfDrawable(true);
}
