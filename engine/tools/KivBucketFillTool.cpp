/*
 * Turns the lift of a finger into a fill of the active layer. endWithEvent checks that the point
 * lies in the image, then bucketFill finds the layer and its drawable, copies the options over
 * through updateParametersOfDrawable and starts the fill. The tool keeps no state of its own
 * between taps, so a changed option takes effect with the next fill.
 */
#include "engine/tools/KivBucketFillTool.h"

#include "engine/tools/KivFillToolSupport.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivBucketDrawable.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "platform/CGRect.h"
#include "platform/Error.h"

const KivToolClass& KivBucketFillTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivBucketFillTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivBucketFillTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::BucketFill), QStringLiteral("bucketfill"));
    return c;
}

void KivBucketFillTool::buildProperties() {
    KivTool::buildProperties();
    KivAddToolOptions(*properties(),
                      {{"opacity", "Opacity", KivToolOption::Percent, 0, 1, 1, 0.05f, nullptr, false},
                       {"blending", "Blend Mode", KivToolOption::Choice, 1, 27, 1, 0, "layerBlendingsContainer"},
                       {"tolerance", "Tolerance", KivToolOption::Choice, 0, 255, 0, 10, nullptr, false},
                       {"sample", "Sample", KivToolOption::Choice, 1, 2, 1, 0, "sampleSourcesContainer", false},
                       {"edge", "Edge", KivToolOption::Choice, 1, 3, 2, 0, "fillEdgesPresetContainer", false}});
}

void KivBucketFillTool::activate() {
    KivTool::activate();
    // The image's graph is updated when the tool is picked; without an active image just the base
    // activation runs.
    if (const auto image = KivFillToolSupport::activeImage()) image->updateGraph();
}

bool KivBucketFillTool::isInsideImage(CGPoint location) {
    const auto image = KivFillToolSupport::activeImage();
    if (!image) return false;
    const CGSize size = image->size();
    // The rectangle includes its left and top edges but not the far ones: in a 100 by 50 image (0,
    // 0) and (99.5, 49.5) are inside, (100, 20) is not.
    return CGRectContainsPoint(CGRectMake(0, 0, size.width, size.height), location);
}

void KivBucketFillTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    // The location is used in document coordinates, the same ones the image size is measured in.
    if (!event || !isInsideImage(event->location())) return;
    (void)bucketFill(event->location());
}

bool KivBucketFillTool::updateParametersOfDrawable(KivBucketDrawable& drawable) {
    const auto& own = properties();
    // Stops the fill before it could run with whatever the drawable was last given.
    if (!own) return false;
    drawable.setFillOpacity(own->floatForKey(QStringLiteral("opacity")));
    drawable.setFillTolerance(own->integerForKey(QStringLiteral("tolerance")));
    drawable.setFillSample(own->integerForKey(QStringLiteral("sample")));
    drawable.setFillBlendMode(own->integerForKey(QStringLiteral("blending")));
    // The colour comes from the tool's colour item, not from its properties as the other settings
    // do.
    drawable.setFillColor(KivFillToolSupport::colorOf(color()));
    drawable.setFillEdge(own->integerForKey(QStringLiteral("edge")));
    return true;
}

bool KivBucketFillTool::bucketFill(CGPoint location) {
    const auto layer = KivFillToolSupport::activeLayer();
    const auto drawable = KivFillToolSupport::activeDrawable<KivBucketDrawable>();
    // The order matters: the settings are copied only once both the layer and the drawable are
    // known to exist.
    if (!layer || !drawable || !updateParametersOfDrawable(*drawable)) return false;
    // Set before the fill, so that the commit the fill leads to already carries the title.
    layer->setBlitReason(name());
    // The empty domain stands for "no error". It tells a refusal from a fill that found nothing,
    // since both return false.
    Error error(QString(), 0);
    const bool filled = drawable->fillWithSeedLocation(location, &error);
    // A fill the storage limits refuse says why; one that finds nothing stays quiet.
    if (!filled && !error.domain().isEmpty())
        KivRequestShowAlert(name(), error.localizedDescription());
    return filled;
}
