/*
 * Drives the one shared filter edit over a small document with a single layer, and checks what an
 * edit leaves behind in the pixels, the undo history, the undo registration and the remembered
 * last filter. A test starts a filter by its class name, may change its settings through the
 * active filterable, and then cancels, ends or applies it. Applies made through applyThenEndFilter
 * are followed by a drain of the main queue before their results are read. The edit outlives each
 * test, so the fixture resets it on both sides to keep one test's state out of the next.
 */
#include "engine/adjustments/KivFilterEdit.h"

#include "engine/adjustments/KivClearFilter.h"
#include "engine/adjustments/KivFilterTool.h"
#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "tests/engine/document/DocumentGraphTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class KivFilterEditTest : public DocumentGraphTest {
protected:
    KivFilterEditTest() : DocumentGraphTest(CGSizeMake(40, 30)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        // Filters are started by class name below, so the names have to be registered before a
        // test runs.
        KivFilterEdit::registerBuiltInFilters();
        KivFilterEdit::shared().reset();
        layer = KivLayer3::initWithImage(image);
        std::vector<uint8_t> pixels;
        // The largest values are 39 * 6 = 234 and 29 * 8 = 232, so no byte wraps round.
        // Neighbouring pixels differ in red or green, which gives a blur something to change.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) pixels.insert(pixels.end(), {uint8_t(x * 6), uint8_t(y * 8), 90, 255});
        // The bytes are tightly packed: 40 pixels of 4 bytes make the 160 bytes per row.
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(40, 30), 160, 4, CGPointZero);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
        // Taken only after the gradient is loaded, since the tests compare against it for an
        // unchanged or restored layer.
        original = layerPixels();
    }
    void TearDown() override {
        // The edit is reset while the layer and the document still exist, before either is let go.
        KivFilterEdit::shared().reset();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    std::vector<uint8_t> layerPixels() {
        // Reads the full-size level back through a RAM storage, whose bytes are copied out before
        // cleanup is called on it.
        const auto region = layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, 40, 30));
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }

    KivFilterEdit& edit() { return KivFilterEdit::shared(); }

public:
    // Public because the quick filter case reaches it through a KivFilterEditTest reference, which
    // protected access would refuse inside the class TEST_F derives.
    std::shared_ptr<KivLayer3> layer;

protected:
    std::vector<uint8_t> original;
};

// One way through an edit. By the time run returns, the edit must be over, because the loop checks
// that straight afterwards.
struct UndoCase {
    const char* name;
    bool outerDisabled;
    std::function<void(KivFilterEditTest&, KivFilterEdit&, const std::shared_ptr<KivImage3>&)> run;
};

// Every way through an edit gives back the registration and grouping it found,
// also when an outer caller had registration off; during the edit it is off.
TEST_F(KivFilterEditTest, UndoRegistrationIsAsBeforeAfterEveryEdit) {
    const QString blur = QStringLiteral("KivGaussianBlurFilter");
    const std::vector<UndoCase> cases = {
        {"start, cancel", false, [&](auto&, KivFilterEdit& e, const auto& i) { e.startFilter(i, blur, true); e.cancelFilter(); }},
        {"start, apply, end", false, [&](auto&, KivFilterEdit& e, const auto& i) {
             e.startFilter(i, blur, true);
             EXPECT_TRUE(e.applyFilter());
             e.endFilter();
         }},
        {"OK through the tiles", false, [&](auto&, KivFilterEdit& e, const auto& i) {
             e.startFilter(i, blur, true);
             e.applyThenEndFilter();
             // The queued work has to run here, or the loop would look at the edit before it has
             // finished.
             MainQueue::shared().drain();
         }},
        {"end before the tiles are done", false, [&](auto&, KivFilterEdit& e, const auto& i) {
             e.startFilter(i, blur, true);
             e.applyThenEndFilter();
             // Ends the edit with the queue not yet drained. The drain that follows lets any
             // leftover work run, so a late second change to the registration would show in the
             // checks.
             e.endFilter();
             MainQueue::shared().drain();
         }},
        {"inside an outer disabling", true, [&](auto&, KivFilterEdit& e, const auto& i) {
             e.startFilter(i, blur, true);
             EXPECT_TRUE(e.applyFilter());
             e.endFilter();
         }},
        {"quick filter", false, [&](auto& t, KivFilterEdit& e, const auto& i) {
             EXPECT_TRUE(e.quickFilter(i, std::make_shared<KivClearFilter>(i, t.layer)));
         }},
        {"Clear without a panel", false, [&](auto&, KivFilterEdit& e, const auto& i) {
             e.startFilter(i, QStringLiteral("KivClearFilter"), true);
         }},
    };
    UndoManager& undo = *image->undoManager();
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the state is read, so in this case enabled is false and the edit must leave
        // it false.
        if (c.outerDisabled) undo.disableUndoRegistration();
        const bool enabled = undo.isUndoRegistrationEnabled();
        const bool grouping = undo.groupsByEvent();
        c.run(*this, edit(), image);
        EXPECT_FALSE(edit().isFiltering());
        EXPECT_FALSE(image->editState().filtering);
        EXPECT_EQ(undo.isUndoRegistrationEnabled(), enabled);
        EXPECT_EQ(undo.groupsByEvent(), grouping);
        // Balances the outer disabling. If an edit had left a disabling of its own behind,
        // registration would still be off at the next check.
        if (c.outerDisabled) undo.enableUndoRegistration();
        EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    }
}

// Starting disables registration; cancelling leaves the pixels and the history.
TEST_F(KivFilterEditTest, CancelLeavesPixelsAndHistory) {
    const std::size_t steps = image->undoManager()->undoCount();
    ASSERT_TRUE(edit().startFilter(image, QStringLiteral("KivGaussianBlurFilter"), true));
    EXPECT_TRUE(edit().isFiltering());
    EXPECT_FALSE(image->undoManager()->isUndoRegistrationEnabled());
    // The refused start leaves the blur running, so the cancel below still has an edit to end.
    EXPECT_FALSE(edit().startFilter(image, QStringLiteral("KivClearFilter"), true)) << "one edit at a time";
    edit().cancelFilter();
    EXPECT_EQ(layerPixels(), original);
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
    EXPECT_FALSE(edit().canApplyLastFilter());
}

// OK remembers the blur and its radius; Apply Last Filter repeats radius 7 with
// its progress kind; Clear applies at once and leaves the last filter alone.
TEST_F(KivFilterEditTest, LastFilterRepeatsItsSettingsAndClearLeavesIt) {
    std::vector<std::pair<int, double>> presented;
    // The presenter is handed the work and has to call it itself. It notes the radius first, while
    // the filter is still the active one; -1 would mark a filter that is not a blur.
    edit().setProgressPresenter([&](int kind, std::function<void()> work) {
        const auto blur = std::dynamic_pointer_cast<KivGaussianBlurFilter>(edit().activeFilterable());
        presented.emplace_back(kind, blur ? blur->radius() : -1.0);
        work();
    });
    ASSERT_TRUE(edit().startFilter(image, QStringLiteral("KivGaussianBlurFilter"), true));
    std::static_pointer_cast<KivGaussianBlurFilter>(edit().activeFilterable())->setRadius(7.0);
    edit().applyThenEndFilter();
    MainQueue::shared().drain();
    EXPECT_FALSE(edit().isFiltering());
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Gaussian Blur"));
    EXPECT_EQ(edit().lastFilterClass(), QStringLiteral("KivGaussianBlurFilter"));
    EXPECT_NE(layerPixels(), original);
    image->undoManager()->undo();
    MainQueue::shared().drain();
    EXPECT_EQ(layerPixels(), original);
    // Puts the blur back, so the undo title checked after Clear has to come from a new step.
    image->undoManager()->redo();
    MainQueue::shared().drain();

    ASSERT_TRUE(edit().startFilter(image, QStringLiteral("KivClearFilter"), true));
    EXPECT_FALSE(edit().isFiltering()) << "applied and ended at once";
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Clear"));
    EXPECT_EQ(edit().lastFilterClass(), QStringLiteral("KivGaussianBlurFilter"));

    // No radius is set here, so the 7 recorded by the presenter can only come from the remembered
    // settings.
    edit().applyLastFilter(image);
    MainQueue::shared().drain();
    // One entry comes from the OK and one from Apply Last Filter. Clear adds none, as it would
    // have been recorded with -1.
    EXPECT_EQ(presented, (std::vector<std::pair<int, double>>{{2, 7.0}, {2, 7.0}}));
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Gaussian Blur"));
    EXPECT_FALSE(edit().isApplyingLast());
}

// The filter tool names the running filter and the last one.
TEST_F(KivFilterEditTest, FilterToolNamesTheFilters) {
    // The tool is made before any edit starts and is handed none, yet its names follow the edit
    // started later.
    const auto tool = std::static_pointer_cast<KivFilterTool>(KivFilterTool::itemClass().instantiate());
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->type(), 13);
    EXPECT_EQ(tool->filterName(), QStringLiteral("???"));
    EXPECT_EQ(tool->lastFilterName(), QStringLiteral("Apply Last Filter"));
    ASSERT_TRUE(edit().startFilter(image, QStringLiteral("KivGaussianBlurFilter"), true));
    EXPECT_EQ(tool->filterName(), QStringLiteral("Gaussian Blur"));
    EXPECT_EQ(tool->controllerName(), QStringLiteral("MVGaussianBlurFilterController"));
    // Deactivating the tool cancels the edit.
    tool->deactivate();
    EXPECT_FALSE(edit().isFiltering());
    EXPECT_EQ(layerPixels(), original);
}

}  // namespace

namespace {

// Edit > Clear, Cut and cropping to the selection run as their filters: one
// step each under its own title, undone byte for byte, never the last filter.
TEST_F(KivFilterEditTest, EditCommandsRunAsFilters) {
    // The runner is set on KivImage3 itself and not on this image, so it is taken away again at
    // the end lest later tests run with it.
    KivFilterEdit::installAsFilterRunner();
    // Covers x from 10 to 22 and y from 5 to 15.
    image->selectable()->selectRectangle(CGRectMake(10, 5, 12, 10));
    struct Command {
        const char* title;
        std::function<void()> run;
        // True when the command empties the selection and keeps the rest; cropping does the
        // reverse.
        bool insideCleared;
    };
    const std::vector<Command> commands = {
        {"Clear", [&] { image->editClear(); }, true},
        {"Cut", [&] { image->editCut(); }, true},
        {"Crop Layer", [&] { image->cropSelectedLayersToSelection(); }, false},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.title);
        const std::size_t steps = image->undoManager()->undoCount();
        c.run();
        EXPECT_FALSE(edit().isFiltering());
        EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
        EXPECT_EQ(undoTitle(*image->undoManager()), QString::fromUtf8(c.title));
        const auto after = layerPixels();
        // Offsets of two alpha bytes, at 4 bytes per pixel and 40 pixels per row. Pixel (15, 8)
        // lies in the selection, at (320 + 15) * 4 + 3 = 1343; pixel (2, 25) lies outside it, at
        // (1000 + 2) * 4 + 3 = 4011.
        const std::size_t inside = (std::size_t(8) * 40 + 15) * 4 + 3, outside = (std::size_t(25) * 40 + 2) * 4 + 3;
        EXPECT_EQ(after[inside], c.insideCleared ? 0 : 255);
        EXPECT_EQ(after[outside], c.insideCleared ? 255 : 0);
        // Also gives the next command the full layer to work on; after a Clear, a Cut would
        // otherwise find the selection already empty.
        image->undoManager()->undo();
        EXPECT_EQ(layerPixels(), original);
    }
    EXPECT_FALSE(edit().canApplyLastFilter());
    KivImage3::setFilterRunner(nullptr);
}

}  // namespace
