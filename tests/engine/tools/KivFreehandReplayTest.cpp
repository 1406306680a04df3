/*
 * Plays one stored stroke recording twice through a freehand tool and compares the two results
 * byte by byte. Each play goes through paintedRecording, which starts from a new image with one
 * selected clear layer, sets up a tool and its brush, feeds it the recording and returns a copy of
 * the layer's pixels. Equal results need equal starting points, so the tool's two random sources
 * get the same seeds each time. The image is a fixture member replaced by every play, while the
 * document source, timer, clock and frame rate are global and are put back in TearDown.
 */
#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivImageDocument.h"

#include "tests/engine/brush/TestStrokeDrawable.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/engine/tools/PaintingToolsSupport.h"
#include "tests/engine/tools/RecordingPlayback.h"
#include "tests/support/TestSupport.h"

#include "engine/brush/KivStamp.h"
#include "engine/brush/KivStrokeRecording.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/tools/KivActiveDocument.h"

#include "platform/MainQueue.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

class ReplayTool : public KivFreehandTool {
public:
    // Both random sources are seeded after attachNecessaryObjects, so the stroke starts from these
    // seeds, and two tools made here draw the same jitter numbers.
    static std::shared_ptr<ReplayTool> make() {
        auto tool = KivPresetItem::make<ReplayTool>();
        tool->attachNecessaryObjects();
        tool->setRandomizer(KivRandom::initWithSeed(3));
        tool->setRandomizer2(KivRandom::initWithSeed(5));
        return tool;
    }
    qint64 type() const override { return 2; }
    // Must stay the mode number under which paintedRecording adds TestStrokeDrawable to the layer.
    int drawableMode() const override { return 5; }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return true; }

protected:
    // KivPresetItem::make needs this to reach the protected constructor.
    friend class KivPresetItem;
    ReplayTool() = default;
};

class KivFreehandReplayTest : public DocumentGraphTest {
protected:
    KivFreehandReplayTest() : DocumentGraphTest(CGSizeMake(4096, 4096)) {}

    // The document source captures a shared pointer to a document over the image, so it is dropped
    // before the base fixture tears down. A test that stops half way still leaves no override
    // behind for the next one.
    void TearDown() override {
        KivActiveDocument::reset();
        MainTimer::reset();
        MediaClock::reset();
        MainScreen::setMaximumFramesPerSecondOverride(std::nullopt);
        DocumentGraphTest::TearDown();
    }

    // The layer's pixels after the recording was painted on it with a jittered
    // brush, by the test tool or, with `paintTool`, by the program's paint tool,
    // whose strokes are merged into the layer with dithering.
    std::vector<uint8_t> paintedRecording(const KivStrokeRecording& recording, bool paintTool = false) {
        // The image of the previous play is cleaned up first, so neither its pixels nor its undo
        // steps reach this one.
        image->cleanup();
        image = KivImage3::initWithSize(CGSizeMake(4096, 4096));
        // The undo count checked below then depends on the strokes and not on how they fall into
        // events.
        image->undoManager()->setGroupsByEvent(false);
        auto layer = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        layer->select();
        image->updateActiveLayer();
        PaintingToolsSupport tools;
        std::shared_ptr<KivFreehandTool> tool;
        if (paintTool) {
            tools.start(image);
            tool = std::dynamic_pointer_cast<KivFreehandTool>(
                KivClassRegistry::shared().classNamed(QStringLiteral("KivPaintTool"))->instantiate());
            tool->attachNecessaryObjects();
            tool->setRandomizer(KivRandom::initWithSeed(3));
            tool->setRandomizer2(KivRandom::initWithSeed(5));
            tool->setColor(KivColorPresetItem::colorWithRed(0.8, 0.3, 0.1));
            tools.container->setActiveToolQuiet(tool);
        } else {
            layer->addDrawableWithMode(5, KivDrawable3::drawableClass<TestStrokeDrawable>());
            const auto document = KivImageDocument::initWithImage(image);
            KivActiveDocument::setSource([document] { return document; });
            MainScreen::setMaximumFramesPerSecondOverride(120.0);
            // The same start time is handed to playRecording below; the two must agree.
            MediaClock::setManual(100.0);
            tool = ReplayTool::make();
        }
        const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
        // The size belongs to the tip and the other settings to the brush. All are set before
        // prepare, so that it works from the final values.
        brush->stamp()->properties()->setFloat(24, brush->stamp()->sizePropertyName());
        brush->properties()->setFloat(1, QStringLiteral("jitterEnabled"));
        brush->properties()->setFloat(0.5f, QStringLiteral("scatterX"));
        brush->properties()->setFloat(20, QStringLiteral("smoothing"));
        tool->prepare();
        int strokes = 0;
        tooltests::playRecording(
            *tool, recording, &view, 100.0, [] {},
            [&] {
                // Work queued by one stroke is finished before the next stroke begins.
                MainQueue::shared().drain();
                ++strokes;
            });
        // The recording holds six strokes, and each must leave one undo step of its own.
        EXPECT_EQ(strokes, 6);
        EXPECT_EQ(image->undoManager()->undoCount(), 6u);
        const auto buffer = layer->contentBuffer()->bufferInLevel(1);
        const auto copy = buffer->getRAMStorageWithRect(CGRectMake(0, 0, 4096, 4096));
        // The bytes are copied out before cleanup releases the storage they lie in. At four bytes
        // a pixel this is 67,108,864 bytes.
        std::vector<uint8_t> bytes(copy->data8(), copy->data8() + std::size_t(4096) * 4096 * copy->bytesPerPixel());
        copy->cleanup();
        if (paintTool)
            tools.stop();
        else
            KivActiveDocument::reset();
        return bytes;
    }

    QObject view;
};

TEST_F(KivFreehandReplayTest, TheRecordingReplayedTwiceGivesIdenticalLayerPixels) {
    const auto recording =
        KivStrokeRecording::recordingWithContentsOfFile(testsupport::sourceDir() + "/bench/data/spiral30s.stroke");
    ASSERT_TRUE(recording);
    const auto first = paintedRecording(*recording);
    const auto second = paintedRecording(*recording);
    // The comparison below reads first.size() bytes from both vectors, so unequal sizes have to
    // stop the test here.
    ASSERT_EQ(first.size(), second.size());
    std::size_t painted = 0;
    // Looks at the fourth byte of each pixel, at 3, 7, 11 and so on, which is zero where the clear
    // layer was left alone. Without this count two blank layers would pass as identical.
    for (std::size_t i = 3; i < first.size(); i += 4) painted += first[i] != 0;
    // The spiral covers a wide band of the layer.
    EXPECT_GT(painted, std::size_t(200000));
    EXPECT_TRUE(std::memcmp(first.data(), second.data(), first.size()) == 0);
}

// The paint tool's merges dither with a seed drawn afresh at every processing;
// seeding the C generator before each replay repeats every seed, so the two
// replays agree to the byte.
TEST_F(KivFreehandReplayTest, ThePaintToolsDitheredStrokesRepeatWhenTheGeneratorIsSeededAgain) {
    const auto recording =
        KivStrokeRecording::recordingWithContentsOfFile(testsupport::sourceDir() + "/bench/data/spiral30s.stroke");
    ASSERT_TRUE(recording);
    ::srandom(1234);
    const auto first = paintedRecording(*recording, true);
    ::srandom(1234);
    const auto second = paintedRecording(*recording, true);
    ASSERT_EQ(first.size(), second.size());
    std::size_t painted = 0, differing = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (i % 4 == 3) painted += first[i] != 0;
        // Counting the bytes that differ, instead of one memcmp, lets a failure show how far the
        // replays drifted apart.
        differing += first[i] != second[i];
    }
    EXPECT_GT(painted, std::size_t(200000));
    EXPECT_EQ(differing, std::size_t(0));
}

}  // namespace
