#include "KernelTestSupport.h"

#include "engine/brush/KivBlurSharpenDrawable.h"
#include "engine/brush/KivWetPaintDrawable.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivSelectionPixelChanges.h"
#include "platform/UndoManager.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The copy of the layer that the blur, sharpen, smudge and wet paint drawables
// rework: after every commit it must hold what a copy made afresh from the
// layer holds, whatever changed the layer before, while the commit itself
// copies back only the tiles it wrote.

namespace {

// The document's four tiles: the strokes keep to the first two, the other
// changes reach all four.
const CGRect kDocument = CGRectMake(0, 0, 1024, 600);

// The processing brushes, and a plain painting one (no copy: its commits show
// that a commit writes the same pixels as before).
enum class Brush { BlurOnTheCPU, SharpenOnTheCPU, BlurPrograms, SmudgeOnTheCPU, WetPaintOnTheCPU, WetPaintPacked, Paint };

// What is done to the layer while the drawable is attached.
enum class Step {
    Stroke,           // dabs in the first tile, committed
    StrokeElsewhere,  // dabs across the edge of the first two tiles, committed
    ThrownAway,       // dabs thrown away instead of committed
    Undo,
    Redo,
    Fill,   // a colour over most of the layer, undoably
    Clear,  // the whole layer emptied, undoably
    Offset, // the layer moved off its tile grid
    CopyCleared,  // the drawable's pixels cleared from outside, as the brush preview does
};

struct SequenceCase {
    const char* name;
    Brush brush;
    std::vector<Step> steps;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (const uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

class KivProcessingDrawableCopyTest : public KernelTest {
protected:
    std::shared_ptr<KivStrokeDrawable> attach(const std::shared_ptr<KivLayer3>& layer, Brush brush) {
        if (brush == Brush::Paint) return drawableOn(layer);
        if (brush == Brush::SmudgeOnTheCPU || brush == Brush::WetPaintOnTheCPU || brush == Brush::WetPaintPacked) {
            const bool packed = brush == Brush::WetPaintPacked;
            layer->addDrawableWithMode(6, [packed](const std::shared_ptr<KivMergerImage>& document,
                                                   const std::shared_ptr<KivLoadContentMerger>& owner,
                                                   int64_t format) -> std::shared_ptr<KivDrawableMerger> {
                auto drawable = std::make_shared<KivWetPaintDrawable>();
                // Programs reading the framebuffer draw in place, into a packed copy.
                drawable->setFramebufferReads(packed);
                drawable->setDabsOnTheCPU(!packed);
                drawable->initWithImage(document, owner, format);
                return drawable;
            });
            const auto wet = std::dynamic_pointer_cast<KivWetPaintDrawable>(layer->drawable());
            wet->setSmudgeOnly(brush == Brush::SmudgeOnTheCPU);
            wet->setWetness(0.5f);
            wet->setPaintLoadAmount(0.8f);
            wet->setPaintAmount(0.3f);
            return wet;
        }
        layer->addDrawableWithMode(6, KivDrawable3::drawableClass<KivBlurSharpenDrawable>());
        const auto blur = std::dynamic_pointer_cast<KivBlurSharpenDrawable>(layer->drawable());
        blur->setDabsOnTheCPU(brush != Brush::BlurPrograms);
        blur->setBlurOrSharpen(brush == Brush::SharpenOnTheCPU ? KivBlurSharpenDrawable::Sharpen
                                                               : KivBlurSharpenDrawable::Blur);
        return blur;
    }

    // The drawable's copy over the document, as it holds it (half floats unrounded).
    static std::vector<uint8_t> rawCopy(KivStrokeDrawable& drawable) {
        const auto copy = drawable.contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(kDocument);
        auto bytes = pixelsOf(*copy);
        copy->cleanup();
        return bytes;
    }

    // The copy after a commit against a copy made afresh from the layer, which then takes its place.
    void expectCopyAsIfMadeAfresh(KivLayer3& layer, KivStrokeDrawable& drawable, const std::string& where) {
        const auto kept = rawCopy(drawable);
        layer.clearDrawableAndRefresh();
        EXPECT_TRUE(kept == rawCopy(drawable)) << "the copy went stale after " << where;
    }

    void stroke(KivLayer3& layer, KivStrokeDrawable& drawable, const std::vector<RoundDab>& rounds, bool commit) {
        drawable.drawStrokeArray(dabs(rounds), false, true, false);
        if (!commit) {
            layer.clearDrawableAndRefresh();
            return;
        }
        layer.setBlitReason(QStringLiteral("Stroke"));
        drawable.blit();
    }

    void apply(KivLayer3& layer, KivStrokeDrawable& drawable, Step step) {
        static const uint8_t green[3] = {20, 200, 90};
        switch (step) {
            case Step::Stroke: return stroke(layer, drawable, {{90, 100, 40, 0.8}, {110, 112, 40, 0.8}}, true);
            case Step::StrokeElsewhere:
                return stroke(layer, drawable, {{490, 300, 48, 1.0}, {500, 310, 48, 1.0}}, true);
            case Step::ThrownAway: return stroke(layer, drawable, {{600, 200, 64, 1.0}}, false);
            case Step::Undo: return image->undoManager()->undo();
            case Step::Redo: return image->undoManager()->redo();
            case Step::Fill:
                layer.addFullBufferUndoWithTitle(QStringLiteral("Fill"), {});
                return fillLayerWithSelection(layer, nullptr, green, CGRectMake(300, 0, 600, 600));
            case Step::Clear:
                layer.addFullBufferUndoWithTitle(QStringLiteral("Clear"), {});
                return clearLayerWithSelection(layer, nullptr, KivSelectionClear::Inside);
            case Step::Offset: return layer.offsetBy(CGPointMake(37, -21));
            case Step::CopyCleared: return drawable.clear();
        }
    }
};

class KivProcessingDrawableSequenceTest : public KivProcessingDrawableCopyTest,
                                          public ::testing::WithParamInterface<SequenceCase> {};

// Strokes between the changes of the layer: after each commit the copy holds
// what a fresh copy holds, bit for bit, in the tiles the commit wrote and in
// those the change before it reached. The sequence runs first on a layer of
// its own without the check (which makes the copy afresh) and the layer's
// pixels at the end are recorded ("layer_hash") to be compared across
// versions; the checked run must end with the same pixels.
TEST_P(KivProcessingDrawableSequenceTest, AfterEveryCommitTheCopyIsTheLayersAsIfMadeAfresh) {
    const SequenceCase& c = GetParam();
    const auto run = [&](bool check) {
        const auto layer = stripedLayer(kDocument);
        const auto drawable = attach(layer, c.brush);
        EXPECT_TRUE(drawable);
        if (!drawable) return std::vector<uint8_t>();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            apply(*layer, *drawable, c.steps[i]);
            if (check && (c.steps[i] == Step::Stroke || c.steps[i] == Step::StrokeElsewhere))
                expectCopyAsIfMadeAfresh(*layer, *drawable, "step " + std::to_string(i));
        }
        layer->deleteDrawable();
        return layerBytes(*layer, kDocument);
    };
    const auto unchecked = run(false);
    RecordProperty("layer_hash", std::to_string(fnv1a(unchecked)));
    EXPECT_TRUE(run(true) == unchecked);
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Sequences, KivProcessingDrawableSequenceTest,
    ::testing::Values(
        SequenceCase{"BlurStrokes", Brush::BlurOnTheCPU, {S::Stroke, S::StrokeElsewhere, S::Stroke}},
        SequenceCase{"BlurUndoRedo", Brush::BlurOnTheCPU,
                     {S::Stroke, S::StrokeElsewhere, S::Undo, S::Stroke, S::Undo, S::Undo, S::Redo, S::Stroke}},
        SequenceCase{"BlurFillBetween", Brush::BlurOnTheCPU, {S::Stroke, S::Fill, S::Stroke, S::Undo, S::Stroke}},
        SequenceCase{"BlurFillUndoneBetween", Brush::BlurOnTheCPU,
                     {S::Stroke, S::Fill, S::StrokeElsewhere, S::Undo, S::Undo, S::Stroke}},
        SequenceCase{"BlurClearBetween", Brush::BlurOnTheCPU, {S::Stroke, S::Clear, S::Stroke, S::Undo, S::Stroke}},
        SequenceCase{"BlurOffset", Brush::BlurOnTheCPU, {S::Stroke, S::Offset, S::Stroke, S::StrokeElsewhere}},
        SequenceCase{"BlurThrownAway", Brush::BlurOnTheCPU, {S::ThrownAway, S::Stroke, S::ThrownAway, S::Stroke}},
        SequenceCase{"SharpenUndoFill", Brush::SharpenOnTheCPU,
                     {S::Stroke, S::Undo, S::Stroke, S::Fill, S::StrokeElsewhere, S::Undo, S::Stroke}},
        SequenceCase{"BlurProgramsUndoFill", Brush::BlurPrograms,
                     {S::Stroke, S::Undo, S::Stroke, S::Fill, S::StrokeElsewhere, S::Undo, S::Stroke}},
        SequenceCase{"SmudgeUndoFill", Brush::SmudgeOnTheCPU,
                     {S::Stroke, S::Undo, S::Stroke, S::Fill, S::StrokeElsewhere, S::Undo, S::Stroke}},
        SequenceCase{"SmudgeOffsetClear", Brush::SmudgeOnTheCPU,
                     {S::Stroke, S::Offset, S::StrokeElsewhere, S::Clear, S::Stroke, S::Undo, S::Stroke}},
        SequenceCase{"WetPaintUndoFill", Brush::WetPaintOnTheCPU,
                     {S::Stroke, S::Undo, S::Stroke, S::Fill, S::StrokeElsewhere, S::Undo, S::Redo, S::Stroke}},
        SequenceCase{"WetPaintPackedUndoFill", Brush::WetPaintPacked,
                     {S::Stroke, S::Undo, S::Stroke, S::Fill, S::StrokeElsewhere, S::Undo, S::Stroke}},
        SequenceCase{"PaintUndoFill", Brush::Paint,
                     {S::Stroke, S::Undo, S::Stroke, S::Fill, S::StrokeElsewhere, S::Undo, S::Redo, S::Stroke}}),
    [](const auto& info) { return std::string(info.param.name); });

struct StaleCase {
    const char* name;
    std::vector<Step> steps;
    bool stale;
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class KivProcessingDrawableStaleTest : public KivProcessingDrawableCopyTest,
                                       public ::testing::WithParamInterface<StaleCase> {};

// A commit, the undo or redo of one and a stroke thrown away leave the copy up
// to date by themselves; any other change of the layer, or of the copy from
// outside, makes the next commit copy the whole layer again.
TEST_P(KivProcessingDrawableStaleTest, OnlyCommitsAndTheirUndoKeepTheCopyUpToDate) {
    const StaleCase& c = GetParam();
    const auto layer = stripedLayer(kDocument);
    const auto drawable = attach(layer, Brush::BlurOnTheCPU);
    EXPECT_FALSE(layer->drawableCopyIsStale());
    for (const Step step : c.steps) apply(*layer, *drawable, step);
    EXPECT_EQ(layer->drawableCopyIsStale(), c.stale);
    apply(*layer, *drawable, Step::Stroke);
    EXPECT_FALSE(layer->drawableCopyIsStale());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KivProcessingDrawableStaleTest,
    ::testing::Values(StaleCase{"Commit", {S::Stroke}, false},
                      StaleCase{"CommitUndoneAndRedone", {S::Stroke, S::Undo, S::Redo}, false},
                      StaleCase{"StrokeThrownAway", {S::ThrownAway}, false},
                      StaleCase{"Fill", {S::Fill}, true},
                      StaleCase{"FillUndone", {S::Fill, S::ThrownAway, S::Undo}, true},
                      StaleCase{"Clear", {S::Clear}, true},
                      StaleCase{"Offset", {S::Offset}, true},
                      StaleCase{"CopyCleared", {S::CopyCleared}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
