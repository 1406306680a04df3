/*
 * Exercises the inpaint filter on a small picture and judges its fills by the pixels alone. A test
 * makes a selection, reads its coverage, paints an object over the selected pixels, runs the
 * filter and hands the layer before and after to one shared check. The filter is started through
 * the Edit command, through KivFilterEdit or as an object built in the test. Selections must come
 * before the painting, which follows their coverage. Alerts reach the tests through a notification
 * observer, and a refusal has to leave the layer as it was.
 */
#include "engine/adjustments/KivInpaintFilter.h"

#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivInpaintOperation.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "tests/engine/document/DocumentGraphTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace {

// Green is 0 here but at least 56 in photograph() (60 in the top row less a grain of 4), so any of
// this left after a fill cannot pass for a surrounding colour.
constexpr uint8_t kObject[4] = {255, 0, 255, 255};  // a colour the surroundings never have

class KivInpaintFilterTest : public DocumentGraphTest {
protected:
    KivInpaintFilterTest() : DocumentGraphTest(CGSizeMake(80, 60)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivFilterEdit::registerBuiltInFilters();
        KivFilterEdit::shared().reset();
        // The lambda reads image when it is called, not when it is installed, so it follows the
        // document that open() swaps in. It captures this, so TearDown() has to take it out before
        // the fixture dies.
        KivImage3::setFilterStarter([this](const QString& className) {
            (void)KivFilterEdit::shared().startFilter(image, className, true);
        });
        NotificationCenter::defaultCenter()->addObserver(this, KivShowAlertRequestNotification, nullptr,
                                                         [this](const Notification& n) {
                                                             const QVariantMap alert = n.object().toMap();
                                                             titles << alert.value(QStringLiteral("title")).toString();
                                                             descriptions << alert.value(QStringLiteral("description")).toString();
                                                         });
        attachLayer();
    }
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(this);
        KivImage3::setFilterStarter(nullptr);
        KivFilterEdit::shared().reset();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    // Swaps in an empty document of another size. The layer belongs to the old image, so it is
    // dropped before that image is cleaned up; width() and height() read the new one from then on.
    void open(int w, int h) {
        layer.reset();
        image->cleanup();
        image = KivImage3::initWithSize(CGSizeMake(w, h));
        // With grouping by event left on, steps registered in the same turn of the event loop
        // could merge into one, and the undo counts the tests compare would not tell one step from
        // several.
        image->undoManager()->setGroupsByEvent(false);
        attachLayer();
    }

    int width() const { return int(image->size().width); }
    int height() const { return int(image->size().height); }

    // Smooth shading with fine grain, as a photograph has, every pixel opaque.
    std::vector<uint8_t> photograph() const {
        std::vector<uint8_t> p;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) {
                const int grain = int((unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) % 9) - 4;
                // No channel leaves 0 to 255, so the casts never wrap: red, for instance, stays
                // between 36 and 193, and at x = 40 of 80 it is 40 + 75 plus the grain.
                p.insert(p.end(), {uint8_t(40 + x * 150 / width() + grain), uint8_t(60 + y * 120 / height() - grain),
                                   uint8_t(110 + 60 * std::sin(x / 7.0 + y / 11.0)), 255});
            }
        return p;
    }

    void load(const std::vector<uint8_t>& pixels) {
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(width(), height()),
                                                                width() * 4, 4, CGPointZero);
    }

    std::vector<uint8_t> layerPixels() {
        const auto region =
            layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, width(), height()));
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }

    // The selection's coverage per pixel, 0 … 255.
    std::vector<uint8_t> coverage() {
        std::vector<uint8_t> m(std::size_t(width()) * std::size_t(height()), 0);
        const auto selection = std::dynamic_pointer_cast<KivLoadContentMerger>(image->selectable());
        // No selection counts as no coverage at all, so objectUnderSelection() then paints nothing
        // and validFill() expects every pixel unchanged.
        if (!selection || !image->hasSelection()) return m;
        const auto region = selection->getContentRAMStorageInRect(CGRectMake(0, 0, width(), height()));
        const int step = region->bytesPerPixel();
        const auto bytes = pixelsOf(*region);
        region->cleanup();
        // Takes the fourth byte of a four-byte pixel and the first byte of a narrower one: for
        // pixel 2 that is byte 11 with a step of 4 and byte 2 with a step of 1.
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = bytes[i * std::size_t(step) + (step >= 4 ? 3 : 0)];
        return m;
    }

    // The photograph with the object painted over every pixel the selection touches.
    std::vector<uint8_t> objectUnderSelection(std::vector<uint8_t> pixels) {
        // Even a pixel of coverage 1 gets the full object colour, so a fill that only blended by
        // coverage at a soft edge would leave a tint that validFill() rejects. The returned bytes
        // are what was loaded, the state an undo or a refusal must give back.
        const auto m = coverage();
        for (std::size_t i = 0; i < m.size(); ++i)
            if (m[i] != 0) std::memcpy(&pixels[i * 4], kObject, 4);
        load(pixels);
        return pixels;
    }

    // Checked without the operation's own reasoning: every selected pixel (any
    // coverage) now holds a colour some unselected visible pixel had before,
    // and every unselected pixel is as it was.
    ::testing::AssertionResult validFill(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                         const std::vector<uint8_t>& mask) {
        std::set<uint32_t> corpus;
        const auto packed = [](const std::vector<uint8_t>& p, std::size_t i) {
            uint32_t v;
            std::memcpy(&v, &p[i * 4], 4);
            return v;
        };
        // Transparent pixels are no source: a fill taking its colour from one would fail even
        // though that pixel is unselected.
        for (std::size_t i = 0; i < mask.size(); ++i)
            if (mask[i] == 0 && before[i * 4 + 3] != 0) corpus.insert(packed(before, i));
        int selected = 0, partial = 0;
        for (std::size_t i = 0; i < mask.size(); ++i) {
            const int x = int(i) % width(), y = int(i) / width();
            if (mask[i] == 0) {
                if (packed(after, i) != packed(before, i))
                    return ::testing::AssertionFailure() << "unselected pixel " << x << ", " << y << " changed";
                continue;
            }
            ++selected;
            if (mask[i] != 255) ++partial;
            if (!corpus.count(packed(after, i)))
                return ::testing::AssertionFailure() << "selected pixel " << x << ", " << y << " (coverage "
                                                     << int(mask[i]) << ") holds a colour not found around it";
        }
        return ::testing::AssertionSuccess() << selected << " selected, " << partial << " partly";
    }

    std::shared_ptr<KivLayer3> layer;
    QStringList titles, descriptions;

private:
    void attachLayer() {
        layer = KivLayer3::initWithImage(image);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
    }
};

// Edit > Inpaint on a tenth of the pixels fills the object from around it as
// one undoable step and leaves Apply Last Filter alone; a quarter is refused
// with the alert before any pixel changes.
TEST_F(KivInpaintFilterTest, TheEditCommandFillsATenthAndRefusesAQuarter) {
    KivFilterEdit& edit = KivFilterEdit::shared();
    load(photograph());
    // Running a blur first gives lastFilterClass() a known value that Inpaint must not replace.
    // Its effect on the pixels is lost when objectUnderSelection() loads a new photograph.
    ASSERT_TRUE(edit.startFilter(image, QStringLiteral("KivBlurSimpleFilter"), true));
    ASSERT_EQ(edit.lastFilterClass(), QStringLiteral("KivBlurSimpleFilter"));

    // Soft edges, so that some pixels are only partly selected.
    image->selectable()->selectEllipse(CGRectMake(20, 15, 28, 22), false);
    const auto mask = coverage();
    const auto before = objectUnderSelection(photograph());
    // The share is a fraction, not a per cent: the ellipse covers about 3.14 * 14 * 11 = 484 of
    // 4800 pixels, or 0.10, which lies under the limit of 0.2.
    ASSERT_LE(image->selectable()->percentOfSelectedPixels(), 0.2f);
    ASSERT_GE(image->selectable()->percentOfSelectedPixels(), 0.09f);
    const std::size_t steps = image->undoManager()->undoCount();
    ASSERT_TRUE(image->editCanInpaint());
    image->editInpaint();
    EXPECT_TRUE(titles.isEmpty()) << descriptions.join(QStringLiteral("; ")).toStdString();
    EXPECT_FALSE(edit.isFiltering());
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Inpaint"));
    EXPECT_EQ(edit.lastFilterClass(), QStringLiteral("KivBlurSimpleFilter"));
    const auto after = layerPixels();
    const auto result = validFill(before, after, mask);
    EXPECT_TRUE(result);
    EXPECT_NE(std::string(result.message()).find(" partly"), std::string::npos);
    image->undoManager()->undo();
    EXPECT_EQ(layerPixels(), before);

    // With 4800 pixels the limit is 960, and this selects 1200.
    image->selectable()->selectRectangle(CGRectMake(0, 0, 40, 30));  // 25 %
    const auto quarter = objectUnderSelection(photograph());
    const std::size_t stepsBefore = image->undoManager()->undoCount();
    image->editInpaint();
    // This refusal stands in the alert's title, unlike those of the filter itself, whose title is
    // Inpaint and whose reason is in the description.
    EXPECT_EQ(titles, QStringList({"Please select no more than 20% of all pixels"}));
    EXPECT_EQ(layerPixels(), quarter);
    EXPECT_EQ(image->undoManager()->undoCount(), stepsBefore);
    EXPECT_EQ(KivFilterEdit::shared().progressAlertTypeBeforeStart(QStringLiteral("KivInpaintFilter")), 1);
}

// A selection against the layer's corner is filled from inside the layer only.
TEST_F(KivInpaintFilterTest, ASelectionAtTheLayersEdgeIsFilledFromInsideIt) {
    // The first two rectangles lie exactly in opposite corners (66 + 14 = 80, 45 + 15 = 60). The
    // third runs the full height and parts the layer in two, leaving sources only to its left and
    // right; it covers 720 of 4800 pixels, or 15 %.
    for (const CGRect selection : {CGRectMake(0, 0, 14, 10), CGRectMake(66, 45, 14, 15), CGRectMake(30, 0, 12, 60)}) {
        SCOPED_TRACE(selection.origin.x);
        image->selectable()->selectRectangle(selection);
        const auto mask = coverage();
        const auto before = objectUnderSelection(photograph());
        auto filter = std::make_shared<KivInpaintFilter>(image, layer);
        ASSERT_TRUE(filter->applyFilter()) << filter->refusal().toStdString();
        EXPECT_TRUE(validFill(before, layerPixels(), mask));
        EXPECT_TRUE(CGRectEqualToRect(layer->rectInDocumentSpace(), CGRectMake(0, 0, width(), height())));
    }
}

struct HostileCase {
    const char* name;
    int width, height;
    // Runs after open(), so it works on the fresh image and layer of the case's size; it has to
    // select before it calls objectUnderSelection().
    std::function<void()> arrange;
    const char* refusal;  // the start of the refusal, none when filled
};

// Whatever is selected over whatever pixels: a fill, or a clear refusal with
// the layer untouched, never a crash.
TEST_F(KivInpaintFilterTest, HostileSelectionsAreFilledOrRefusedClearly) {
    const std::vector<HostileCase> cases = {
        {"nothing selected", 80, 60, [this] { load(photograph()); }, "Nothing on this layer"},
        {"a selection outside the layer", 80, 60,
         [this] {
             load(photograph());
             image->selectable()->selectRectangle(CGRectMake(200, 200, 10, 10));
         },
         "Nothing on this layer"},
        {"transparent around the selection", 80, 60,
         [this] {
             // The object is the only visible thing here: once its 100 pixels are selected, all
             // that remains has alpha 0 and there is no colour to fill with.
             image->selectable()->selectRectangle(CGRectMake(30, 20, 10, 10));
             objectUnderSelection(std::vector<uint8_t>(80 * 60 * 4, 0));
         },
         "There are no visible unselected pixels"},
        {"a 1 x 1 layer", 1, 1,
         [this] {
             // Selecting the only pixel is 100 %, yet the expected refusal is the missing
             // surroundings and not the 20 % limit: these cases are started with startFilter(),
             // not editInpaint().
             image->selectable()->selectAll();
             objectUnderSelection(photograph());
         },
         "There are no visible unselected pixels"},
        {"one pixel selected", 80, 60,
         [this] {
             image->selectable()->selectRectangle(CGRectMake(41, 17, 1, 1));
             objectUnderSelection(photograph());
         },
         nullptr},
        {"one pixel in a flat colour", 80, 60,
         [this] {
             image->selectable()->selectRectangle(CGRectMake(0, 59, 1, 1));
             std::vector<uint8_t> flat;
             for (int i = 0; i < 80 * 60; ++i) flat.insert(flat.end(), {10, 120, 200, 255});
             objectUnderSelection(flat);
         },
         nullptr},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.width, c.height);
        titles.clear();
        descriptions.clear();
        c.arrange();
        const auto before = layerPixels();
        const auto mask = coverage();
        const std::size_t steps = image->undoManager()->undoCount();
        // The return value is true for a refusal as well, so the alert lists, the pixels and the
        // undo count have to tell the two outcomes apart.
        ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QStringLiteral("KivInpaintFilter"), true));
        EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
        if (c.refusal) {
            EXPECT_EQ(titles, QStringList({"Inpaint"}));
            ASSERT_EQ(descriptions.size(), 1);
            EXPECT_TRUE(descriptions[0].startsWith(QString::fromUtf8(c.refusal))) << descriptions[0].toStdString();
            EXPECT_EQ(layerPixels(), before);
            EXPECT_EQ(image->undoManager()->undoCount(), steps);
        } else {
            EXPECT_TRUE(titles.isEmpty()) << descriptions.join(QStringLiteral("; ")).toStdString();
            EXPECT_TRUE(validFill(before, layerPixels(), mask));
            EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
        }
    }
}

// Once a pass writes nothing the passes end, rather than dividing by the
// number of pixels that pass wrote.
TEST_F(KivInpaintFilterTest, APassThatWritesNothingEndsThePasses) {
    std::vector<uint8_t> flat;
    for (int i = 0; i < 80 * 60; ++i) flat.insert(flat.end(), {10, 120, 200, 255});
    image->selectable()->selectRectangle(CGRectMake(40, 30, 3, 2));
    const auto mask = coverage();
    const auto before = objectUnderSelection(flat);
    ::srandom(3);
    auto filter = std::make_shared<KivInpaintFilter>(image, layer);
    ASSERT_TRUE(filter->applyFilter());
    EXPECT_TRUE(validFill(before, layerPixels(), mask));
    // With six points any write is far above the 0.5 % that ends the passes:
    // they end early only because one pass found every point where it already was.
    EXPECT_GE(filter->operation()->passesRun(), 2);
    // Fewer than kPasses shows that the early end was taken; the lower bound above, that at least
    // one pass came after the first.
    EXPECT_LT(filter->operation()->passesRun(), KivInpaintOperation::kPasses);
}

// The working memory (the maps and the point lists, not just the pixels) is
// checked against the budget before anything is written.
TEST_F(KivInpaintFilterTest, WorkingMemoryBeyondTheBudgetIsRefusedBeforeAnyPixelChanges) {
    image->selectable()->selectRectangle(CGRectMake(30, 20, 10, 10));
    const auto before = objectUnderSelection(photograph());
    KivStorageManager& storage = KivStorageManager::sharedInstance();
    // The budget belongs to a shared instance, so it is kept and put back before the checks below,
    // some of which can leave the test early.
    const uint64_t budget = storage.totalMemory();
    // The rectangle is the selection grown by its side, 30 x 30: twice what its
    // pixels and the selected points take, not enough for the maps as well.
    storage.setTotalMemory(2 * (uint64_t(30 * 30) * 4 + 100 * 4));
    ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QStringLiteral("KivInpaintFilter"), true));
    storage.setTotalMemory(budget);
    ASSERT_EQ(descriptions.size(), 1);
    EXPECT_TRUE(descriptions[0].startsWith(QStringLiteral("There is not enough memory")));
    EXPECT_EQ(layerPixels(), before);
    EXPECT_EQ(storage.reserved(), 0u);

    auto filter = std::make_shared<KivInpaintFilter>(image, layer);
    ASSERT_TRUE(filter->applyFilter());
    // 900 * 9 = 8100 bytes at least, just over the 8000 that the lowered budget of 2 * (3600 +
    // 400) allowed.
    EXPECT_GE(filter->operation()->reservedBytes(), uint64_t(30 * 30) * (4 + 4 + 1));
    EXPECT_EQ(storage.reserved(), 0u) << "given back";
}

// With the generator seeded, one worker repeats its fill; three workers,
// reading cells the others write, still give a valid fill.
TEST_F(KivInpaintFilterTest, OneAndThreeWorkersGiveValidFillsAndOneRepeatsWithASeed) {
    image->selectable()->selectEllipse(CGRectMake(25, 18, 26, 20), false);
    const auto mask = coverage();
    const auto before = objectUnderSelection(photograph());
    // Undoing inside the helper puts the object back, so each run starts from the same pixels and
    // differs only in workers and seed. It uses EXPECT, not ASSERT, because a function that
    // returns a value cannot use ASSERT.
    const auto fill = [&](int workers, unsigned seed) {
        ::srandom(seed);
        auto filter = std::make_shared<KivInpaintFilter>(image, layer);
        filter->operation()->setWorkers(workers);
        EXPECT_TRUE(filter->applyFilter());
        auto after = layerPixels();
        image->undoManager()->undo();
        EXPECT_EQ(layerPixels(), before);
        return after;
    };
    const auto once = fill(1, 7);
    EXPECT_TRUE(validFill(before, once, mask));
    EXPECT_EQ(fill(1, 7), once);
    // A different result shows that the equality above does not come from a fill that ignores the
    // seed.
    EXPECT_NE(fill(1, 8), once) << "another seed, another fill";
    // With three workers the result may depend on timing, so these runs are checked for validity
    // and not against each other.
    for (int run = 0; run < 3; ++run) EXPECT_TRUE(validFill(before, fill(3, 7), mask));
}

}  // namespace
