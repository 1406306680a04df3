#include "DrawableTestSupport.h"
#include "KernelTestSupport.h"

#include "engine/graph/KivEraserMergeOperation.h"
#include "platform/UndoManager.h"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

// A commit merges and empties only the parts of the drawable's tiles its
// strokes drew into. Checked against the commit of whole tiles, which a
// drawable that forgets where it drew still makes: the layer must end with the
// same bytes, undo must give every earlier layer back byte for byte, and the
// drawable must be left clear for the next stroke. The layer's content bounds
// the commit keeps must be those a scan of every tile finds.

namespace {

const CGRect kDocument = CGRectMake(0, 0, 1024, 600);

// The test drawable's stroke lowering the layer's alpha where it covers it, as the eraser's does.
class ErasingDrawable : public TestStrokeDrawable {
public:
    KivOperationClassRef mergeNodeOperation() override { return KivOperationClassRef::of<KivEraserMergeOperation>(); }
};

// A drawable that forgets where it drew before every commit, so that it
// commits whole tiles and empties them whole.
template <class Drawable>
class WholeTiles : public Drawable {
public:
    void blit() override {
        this->drawnParts_.forget();
        Drawable::blit();
    }
};

// What a step of a case does.
enum class Step {
    Commit,     // the stroke committed
    DabByDab,   // the stroke's dabs drawn a call each, as samples come, then committed
    ThrowAway,  // the stroke abandoned instead
    Undo,
};

struct StrokeStep {
    std::vector<RoundDab> dabs;
    Step step = Step::Commit;
};

struct PartsCase {
    const char* name;
    bool striped;  // over translucent stripes, or a clear layer
    std::vector<StrokeStep> strokes;
    bool erases = false;
};

void PrintTo(const PartsCase& c, std::ostream* os) { *os << c.name; }

class KivDrawnPartsCommitTest : public KernelTest, public ::testing::WithParamInterface<PartsCase> {
protected:
    // The layer after each step, from the layer before the first.
    std::vector<std::vector<uint8_t>> run(bool wholeTiles) {
        const auto layer = GetParam().striped ? stripedLayer(CGRectMake(300, 200, 400, 380)) : attachedLayer();
        const bool erases = GetParam().erases;
        layer->addDrawableWithMode(
            5, erases ? (wholeTiles ? KivDrawable3::drawableClass<WholeTiles<ErasingDrawable>>()
                                    : KivDrawable3::drawableClass<ErasingDrawable>())
                      : (wholeTiles ? KivDrawable3::drawableClass<WholeTiles<TestStrokeDrawable>>()
                                    : KivDrawable3::drawableClass<TestStrokeDrawable>()));
        const auto drawable = std::dynamic_pointer_cast<TestStrokeDrawable>(layer->drawable());
        EXPECT_TRUE(drawable);
        std::vector<std::vector<uint8_t>> layers{layerBytes(*layer, kDocument)};
        if (!drawable) return layers;
        const std::vector<uint8_t> clear(std::size_t(1024) * 600 * 4, 0);
        // The layer before each commit that undo has not taken back.
        std::vector<std::vector<uint8_t>> before;
        for (const StrokeStep& stroke : GetParam().strokes) {
            if (stroke.step == Step::Undo) {
                image->undoManager()->undo();
                before.pop_back();
            } else {
                if (stroke.step == Step::DabByDab) {
                    for (const RoundDab& dab : stroke.dabs) drawable->drawStrokeArray(dabs({dab}), false, true, false);
                } else {
                    drawable->drawStrokeArray(dabs(stroke.dabs), false, true, false);
                }
                if (stroke.step == Step::ThrowAway) {
                    layer->clearDrawableAndRefresh();
                } else {
                    before.push_back(layers.back());
                    layer->setBlitReason(QStringLiteral("Paint"));
                    drawable->blit();
                }
                EXPECT_TRUE(drawnBytes(*drawable, kDocument) == clear)
                    << "paint left in the drawable after step " << layers.size() - 1;
                const CGRect kept = layer->contentBoundsInDocumentSpace();
                layer->invalidateContentBounds();
                EXPECT_TRUE(CGRectEqualToRect(kept, layer->contentBoundsInDocumentSpace()))
                    << "content bounds kept after step " << layers.size() - 1;
            }
            layers.push_back(layerBytes(*layer, kDocument));
        }
        // Each commit taken back gives the layer before it back.
        for (; !before.empty(); before.pop_back()) {
            EXPECT_TRUE(image->undoManager()->canUndo());
            image->undoManager()->undo();
            EXPECT_TRUE(layerBytes(*layer, kDocument) == before.back()) << "undo " << before.size();
        }
        layer->deleteDrawable();
        return layers;
    }
};

TEST_P(KivDrawnPartsCommitTest, CommittingTheDrawnPartsLeavesTheLayerAsCommittingWholeTiles) {
    const auto parts = run(false);
    const auto whole = run(true);
    ASSERT_EQ(parts.size(), whole.size());
    for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_TRUE(parts[i] == whole[i]) << "after step " << i;
    // The strokes changed the layer: the comparison is not of two clear layers.
    EXPECT_FALSE(parts.back() == parts.front());
}

// Dabs on a tile's edge, across the corner where four tiles meet, along the
// document's edge, and small ones whose rectangles end mid-pixel.
const std::vector<RoundDab> kAcrossCorner = {{480, 480, 64, 0.8, {1, 0, 0}}, {500, 470, 40, 1.0, {0, 0, 1}}};
const std::vector<RoundDab> kAlongTheEdge = {{0, 560, 48, 1.0, {0, 1, 0}}, {990, 0, 48, 0.6, {1, 1, 0}}};
const std::vector<RoundDab> kSmall = {{511, 100, 3, 1.0, {0.5, 0, 1}}, {320, 511, 2, 0.9, {0, 0.5, 0.5}}};
// Erasing dabs down the stripes' left edge, taking away its first columns.
const std::vector<RoundDab> kDownTheStripesEdge = [] {
    std::vector<RoundDab> dabs;
    for (int y = 136; y <= 516; y += 32) dabs.push_back({246, y, 128, 1.0, {0, 0, 0}});
    return dabs;
}();
// Small dabs a few pixels apart along a half ellipse over the four tiles and
// across the stripes: each tile drawn into along a curve, which reaches some
// of its bands of rows at a few columns only.
const std::vector<RoundDab> kArc = [] {
    std::vector<RoundDab> dabs;
    for (int step = 0; step <= 120; ++step) {
        const double angle = M_PI * step / 120;
        dabs.push_back({int(std::lround(512 - 420 * std::cos(angle))), int(std::lround(590 - 380 * std::sin(angle))),
                        7 + step % 5, 0.8, {0, 0.4, 1}});
    }
    return dabs;
}();
const std::vector<RoundDab> kLongStroke = {{100, 100, 32, 0.7, {1, 0, 0}}, {400, 250, 32, 0.7, {1, 0, 0}},
                                           {700, 400, 32, 0.7, {1, 0, 0}}, {900, 540, 32, 0.7, {1, 0, 0}}};

INSTANTIATE_TEST_SUITE_P(
    Strokes, KivDrawnPartsCommitTest,
    ::testing::Values(PartsCase{"OverStripesStrokeAfterStroke", true,
                                {{kAcrossCorner}, {kAlongTheEdge}, {kLongStroke}, {kAcrossCorner}}},
                      PartsCase{"ClearLayerSmallDabs", false, {{kSmall}, {kAcrossCorner}, {kSmall}}},
                      PartsCase{"ThrownAwayBetweenCommits", true,
                                {{kLongStroke, Step::ThrowAway}, {kSmall}, {kAcrossCorner, Step::ThrowAway},
                                 {kAlongTheEdge}}},
                      PartsCase{"UndoneBetweenCommits", true,
                                {{kAcrossCorner}, {{}, Step::Undo}, {kLongStroke}, {kSmall}}},
                      PartsCase{"ErasedOverStripes", true, {{kAcrossCorner}, {kDownTheStripesEdge}, {kSmall}}, true},
                      PartsCase{"ArcDabByDab", true,
                                {{kArc, Step::DabByDab}, {kLongStroke}, {{}, Step::Undo}, {kSmall, Step::DabByDab}}},
                      PartsCase{"ArcErasedDabByDab", true, {{kLongStroke}, {kArc, Step::DabByDab}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
