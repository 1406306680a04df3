/*
 * Fills an area with a pattern at the point where a touch ends. endWithEvent does not fill at
 * once: it asks for the progress alert and hands over a callback, which then runs the inherited
 * bucketFill. updateParametersOfDrawable carries the options built here, plus the pattern chosen
 * by currentPattern, into the drawable, or refuses with false.
 */
#include "engine/tools/KivPatternBucketFillTool.h"

#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivPatternBucketDrawable.h"
#include "engine/brush/KivPatternItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivRequests.h"

namespace {

// Hides the progress alert when the fill leaves, however it leaves.
struct HideProgressOnExit {
    ~HideProgressOnExit() { KivRequestHideProgress(); }
};

}  // namespace

const KivToolClass& KivPatternBucketFillTool::itemClass() {
    // A function-local static is built on the first call, so the parent's itemClass() is ready
    // whenever this one needs its address, whatever order the globals start in.
    static const KivToolClass c(
        QStringLiteral("KivPatternBucketFillTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivPatternBucketFillTool>()); },
        &KivBucketFillTool::itemClass(), static_cast<qint64>(KivToolType::PatternBucketFill),
        QStringLiteral("patternbucketfill"));
    return c;
}

void KivPatternBucketFillTool::buildProperties() {
    // Goes straight to KivTool, past KivBucketFillTool, so an option added in the bucket fill's
    // own buildProperties would not reach this tool.
    KivTool::buildProperties();
    KivProperties& p = *properties();
    KivAddToolOptions(p, {{"opacity", "Opacity", KivToolOption::Percent, 0, 1, 1, 0.05f, nullptr, false},
                          {"blending", "Blend Mode", KivToolOption::Choice, 1, 27, 1, 0, "layerBlendingsContainer"},
                          {"tolerance", "Tolerance", KivToolOption::Choice, 0, 255, 0, 10, nullptr, false},
                          {"sample", "Sample", KivToolOption::Choice, 1, 2, 1, 0, "sampleSourcesContainer", false},
                          {"scale", "Scale", KivToolOption::Percent, 0.01f, 10, 1, 0.05f, nullptr, false}});
    const auto scale = p.propertyForKey(QStringLiteral("scale"));
    // The scale is kept as a factor: 0.01 to 10 corresponds to 1 to 1000 percent.
    scale->setConversionFactor(100);
    scale->setSave(false);
}

std::shared_ptr<KivPatternItem> KivPatternBucketFillTool::currentPattern() const {
    // The cast gives null both for no pattern object and for one of another type, so either case
    // falls through to the next choice.
    if (auto own = std::dynamic_pointer_cast<KivPatternItem>(pattern())) return own;
    if (fillPattern_) return fillPattern_;
    return KivPatternItem::defaultPattern();
}

bool KivPatternBucketFillTool::updateParametersOfDrawable(KivBucketDrawable& drawable) {
    const auto& own = properties();
    auto* patternDrawable = dynamic_cast<KivPatternBucketDrawable*>(&drawable);
    const auto fillPattern = currentPattern();
    // Without a pattern there is nothing to fill with: no fill, no undo step.
    if (!own || !patternDrawable || !fillPattern) return false;
    patternDrawable->setFillOpacity(own->floatForKey(QStringLiteral("opacity")));
    patternDrawable->setFillScale(own->floatForKey(QStringLiteral("scale")));
    patternDrawable->setFillTolerance(own->integerForKey(QStringLiteral("tolerance")));
    patternDrawable->setFillSample(own->integerForKey(QStringLiteral("sample")));
    patternDrawable->setFillBlendMode(own->integerForKey(QStringLiteral("blending")));
    // Fixed, because buildProperties offers no edge option to read it from.
    patternDrawable->setFillEdge(2);
    patternDrawable->setFillPattern(fillPattern);
    return true;
}

void KivPatternBucketFillTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!event || !isInsideImage(event->location())) return;
    // The location is copied out because the callback captures it by value and does not hold the
    // event.
    const CGPoint location = event->location();
    // A weak pointer keeps a waiting callback from prolonging the tool's life; if the tool is gone
    // by then, the fill is skipped.
    const std::weak_ptr<KivPresetItem> weak = weak_from_this();
    KivRequestShowProgress(QStringLiteral("Please wait"), QString(), KivProgressAlertKind::Activity, false,
                           [weak, location] {
                               // Declared before the lock, so the alert is also hidden when the
                               // tool no longer exists.
                               const HideProgressOnExit hide;
                               if (const auto strong = std::dynamic_pointer_cast<KivPatternBucketFillTool>(weak.lock()))
                                   (void)strong->bucketFill(location);
                           });
}
