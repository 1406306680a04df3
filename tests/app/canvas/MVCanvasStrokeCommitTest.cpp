// A painted stroke is shown inside the call that drew it, and committed into
// its layer only after the pass that shows its last dabs.
#include "CanvasFixture.h"

#include "engine/brush/KivPaintStroke.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/brush/TestStrokeDrawable.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What happened, in order: the view presented a pass, or the drawable committed.
std::vector<std::string>* journal = nullptr;

class JournalingDrawable : public TestStrokeDrawable {
public:
    void doBlit() override {
        if (blitPending() && journal) journal->push_back("commit");
        TestStrokeDrawable::doBlit();
    }
};

class MVCanvasStrokeCommitTest : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        journal = &events;
    }
    void TearDown() override {
        journal = nullptr;
        if (tip) tip->cleanup();
        CanvasFixture::TearDown();
    }

    // A white document whose active layer paints with a journaling drawable.
    void showPaintableDocument() {
        showDocument(CGSizeMake(32, 32), Color::whiteColor());
        layer->select();
        image->updateActiveLayer();
        layer->addDrawableWithMode(5, KivDrawable3::drawableClass<JournalingDrawable>());
        drawable = std::dynamic_pointer_cast<JournalingDrawable>(layer->drawable());
        ASSERT_TRUE(drawable);
        ASSERT_EQ(image->activeDrawable(), drawable);
        runFrames();
        const auto& glView = controller->glDisplayView();
        CanvasView* shown = view.get();
        glView->setPresentHandler([this, shown] {
            events.push_back("present");
            shown->update();
        });
    }

    // One opaque blue 8 × 8 square dab with its top-left corner at the point.
    KivStrokeDrawable::Dabs blueSquareAt(int x, int y) {
        if (!tip) {
            tip = KivStorage2::initWithSize(CGSizeMake(8, 8), std::nullopt, KivPixelFormat::OneComponent8);
            tip->allocRAM();
            for (int row = 0; row < 8; ++row) std::memset(tip->data8() + row * tip->bytesPerRow(), 255, 8);
            tip->updatePlainColor();
            tip->moveToVRAM();
        }
        auto dab = std::make_shared<KivPaintStroke>();
        dab->setOutputStorage(tip);
        dab->setPrepared(true);
        dab->setRect(CGRectMake(x, y, 8, 8));
        dab->setFlow(1.0f);
        dab->setMaxFlow(1.0f);
        dab->setPixelDouble({0.0, 0.0, 1.0, 1.0});
        return {dab};
    }

    // The commit happened once, after at least one presentation.
    void expectCommittedAfterAPresentation() {
        ASSERT_EQ(std::count(events.begin(), events.end(), "commit"), 1) << ::testing::PrintToString(events);
        const auto commit = std::find(events.begin(), events.end(), "commit");
        EXPECT_NE(std::find(events.begin(), commit, "present"), commit) << ::testing::PrintToString(events);
        EXPECT_FALSE(drawable->blitPending());
    }

    std::vector<std::string> events;
    std::shared_ptr<JournalingDrawable> drawable;
    std::shared_ptr<KivStorage2> tip;
};

TEST_F(MVCanvasStrokeCommitTest, DabsAreShownAtOnceAndTheStrokeCommitsAfterTheShowingPass) {
    showPaintableDocument();
    drawable->drawStrokeArray(blueSquareAt(8, 8), false, true, false);
    // Shown before the drawing call returned, not committed.
    EXPECT_EQ(events, std::vector<std::string>{"present"});
    expectColour(shownAt(10, 10), 0, 0, 1);
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);

    events.clear();
    layer->setBlitReason(QStringLiteral("Paint"));
    drawable->blit();
    expectCommittedAfterAPresentation();
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    // The committed stroke stays on screen, and the rest of the layer is untouched.
    runFrames();
    expectColour(shownAt(10, 10), 0, 0, 1);
    expectColour(shownAt(20, 20), 1, 1, 1);
}

TEST_F(MVCanvasStrokeCommitTest, AStrokeFinishedWhileNothingCanBeShownCommitsAfterTheNextPass) {
    showPaintableDocument();
    view->hide();
    drawable->drawStrokeArray(blueSquareAt(16, 16), false, true, false);
    layer->setBlitReason(QStringLiteral("Paint"));
    drawable->blit();
    // Hidden: nothing presented, the commit still owed.
    EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
    EXPECT_TRUE(drawable->blitPending());
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);

    view->show();
    runFrames();
    expectCommittedAfterAPresentation();
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    runFrames();
    expectColour(shownAt(18, 18), 0, 0, 1);
    expectColour(shownAt(10, 10), 1, 1, 1);
}

}  // namespace
