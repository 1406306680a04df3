/*
 * Paints a sample stroke of a brush into a preview image, apart from the tool the user has active.
 * paintPreview wraps the drawable in a stroke target, lays out the path with addPreviewStroke,
 * sets up a fresh tool and paints the path in one call. The size limit and hard edges of the
 * brush's stamp are saved before and put back after.
 */
#include "engine/tools/KivBrushPreviewTool.h"

#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivPaintNode.h"
#include "engine/brush/KivPaintPath.h"
#include "engine/brush/KivRandom.h"
#include "engine/brush/KivStamp.h"
#include "engine/brush/KivStrokeDrawable.h"
#include "engine/document/KivBrushPreviewStroke.h"
#include "engine/document/KivDrawableMerger.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesQuietScope.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivStrokeToolDrawable.h"

const KivToolClass& KivBrushPreviewTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivBrushPreviewTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivBrushPreviewTool>()); },
        &KivPaintTool::itemClass(), static_cast<qint64>(KivToolType::BrushPreview), QStringLiteral("brushpreview"));
    return c;
}

void KivBrushPreviewTool::addPreviewStroke(KivPaintPath& path, CGSize size) {
    const KivBrushPreviewStroke stroke(size);
    std::shared_ptr<KivPaintNode> previous;
    for (const KivPrPoint& point : stroke.points()) {
        auto node = KivPaintNode::bezierNodeWithAnchorPoint(point);
        // A node's out point is known only once the next point arrives. For points A, B and C, A
        // gets B and B gets C, while C keeps what it was created with.
        if (previous) previous->setOutPoint(point);
        path.addNode(node);
        previous = std::move(node);
    }
    // Length and direction are copied from the stroke and not measured from the nodes.
    path.fullLength = stroke.fullLength();
    path.initialDirection = stroke.initialDirection();
}

bool KivBrushPreviewTool::paintPreview(KivImage3& image, const std::shared_ptr<KivDrawableMerger>& drawable,
                                       KivPresetItem& brush, bool allowHardEdge) {
    // The brush must already be owned by a shared_ptr, because shared_from_this() is called on it
    // here and again below.
    const auto tipped = std::dynamic_pointer_cast<KivBrushInterface>(brush.shared_from_this());
    const auto stamp = tipped ? tipped->stamp() : nullptr;
    const auto strokeDrawable = std::dynamic_pointer_cast<KivStrokeDrawable>(drawable);
    const auto target = strokeDrawable ? KivStrokeToolDrawable::initWithLayer(drawable->layer(), strokeDrawable) : nullptr;
    // This check comes before the stamp or the drawable's first-stroke flag is changed, so a
    // refusal leaves both as they were.
    if (!stamp || !target) return false;

    const KivBrushPreviewStroke stroke(image.size());
    KivPaintPath path;
    addPreviewStroke(path, image.size());

    // A tool carries a stroke's remainders and length on to its next path, so
    // each preview is painted by a fresh tool: previews of a brush then match.
    const auto tool = KivPresetItem::make<KivBrushPreviewTool>();
    const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
    const auto active = tools ? tools->activeTool() : nullptr;

    // Both values are put back after painting; an early return added between here and there would
    // leave the brush with the preview's tip size.
    const bool hardEdges = stamp->hardEdges();
    const int maxSize = stamp->maxSize();
    stamp->setMaxSize(stroke.tipSize());
    {
        const KivPropertiesQuietScope quiet(tool->properties(), true, true);
        if (const auto& own = tool->properties()) {
            for (const QString& key : {QStringLiteral("flow"), QStringLiteral("opacity")})
                if (own->hasPropertyForKey(key)) own->setFloat(1, key);
            if (own->hasPropertyForKey(QStringLiteral("blending"))) own->setInteger(1, QStringLiteral("blending"));
        }
        const auto activeTool = std::dynamic_pointer_cast<KivTool>(active);
        tool->setForceHardEdge(allowHardEdge && activeTool && activeTool->hardEdge());
        // The qualified call skips virtual dispatch, so an override that takes flow and opacity
        // from the brush, as KivCloneTool::setBrush does, cannot replace the values of 1 set
        // above.
        tool->KivToolInterface::setBrush(brush.shared_from_this());
        // Fixed seeds repeat the same random sequence, so a brush with random settings looks alike
        // from one preview to the next.
        tool->setRandomizer(KivRandom::initWithSeed(1234));
        tool->setRandomizer2(KivRandom::initWithSeed(5678));
        const auto& brushProperties = brush.properties();
        const bool colored = brushProperties && brushProperties->hasPropertyForKey(QStringLiteral("showColoredPreview")) &&
                             brushProperties->boolForKey(QStringLiteral("showColoredPreview"));
        std::shared_ptr<KivPresetItem> color;
        // The active tool's colour counts only if that tool uses one: with the blur tool active,
        // whose needsColor() is false, a coloured preview falls through to the blue.
        if (!colored) color = KivColorPresetItem::colorWithColor(Color::colorWithWhite(0.8, 1.0));
        else if (active && active->needsColor() && active->color()) color = active->color();
        else color = KivColorPresetItem::colorWithColor(Color::colorWithRed(0.2, 0.2, 0.8, 1.0));
        tool->KivToolInterface::setColor(color);
    }
    strokeDrawable->setFirstStroke(true);
    tool->paintPath(path, target);
    stamp->setHardEdges(hardEdges);
    stamp->setMaxSize(maxSize);
    return true;
}
