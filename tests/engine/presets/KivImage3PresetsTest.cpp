// Presets made from a document's picture: each lands in its library's current
// group holding the picture (in colour, or in grey over white), the active
// tool takes the new pattern or brush, and the new brush paints the picture's
// dark parts as its tip.
#include "engine/brush/KivImageStamp.h"
#include "engine/document/KivLayer3.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivImage3Presets.h"
#include "engine/presets/KivImagePresetItem.h"
#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/tools/KivFreehandTool.h"
#include "tests/engine/brush/DrawableTestSupport.h"
#include "tests/engine/presets/TipAloneBrush.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/engine/tools/PaintingToolsSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr int kSide = 32;

// A black bar, a half-grey block and black at half opacity, clear elsewhere:
// only greys, so that any grey conversion gives the same levels.
QRgb pictureAt(int x, int y) {
    if (x >= 4 && x < 14 && y >= 6 && y < 26) return qRgba(0, 0, 0, 255);
    if (x >= 18 && x < 28 && y >= 4 && y < 12) return qRgba(128, 128, 128, 255);
    if (x >= 18 && x < 28 && y >= 18 && y < 28) return qRgba(0, 0, 0, 128);
    return qRgba(0, 0, 0, 0);
}

// The picture over white, as one grey level.
int greyOverWhite(int x, int y) {
    const QRgb pixel = pictureAt(x, y);
    return int(std::lround(qRed(pixel) * qAlpha(pixel) / 255.0 + 255 - qAlpha(pixel)));
}

class KivImage3PresetsTest : public DrawableTest {
protected:
    KivImage3PresetsTest() : DrawableTest(CGSizeMake(kSide, kSide)) {}

    void SetUp() override {
        DrawableTest::SetUp();
        presetfixtures::useInstallationIn(QDir(testsupport::makeTemporaryDirectory()));
        KivPresetManager::resetSharedInstance();
        KivImagesPresetContainer::registerStampAndPatternLibraries();
        tools_.start(image);
        std::vector<uint8_t> bytes;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const QRgb pixel = pictureAt(x, y);
                bytes.insert(bytes.end(), {uint8_t(qRed(pixel)), uint8_t(qGreen(pixel)), uint8_t(qBlue(pixel)),
                                           uint8_t(qAlpha(pixel))});
            }
        picture_ = attachedLayer();
        picture_->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), KivPixelFormat::RGBA8,
                                                                 CGSizeMake(kSide, kSide), kSide * 4, 4,
                                                                 CGPointMake(0, 0));
        picture_->invalidateContentBounds();
        picture_->changed();
        image->invalidateGraph();
    }
    void TearDown() override {
        picture_.reset();
        tools_.stop();
        presetfixtures::leaveInstallation();
        DrawableTest::TearDown();
    }

    void activate(const char* className) {
        tools_.container->setActiveTool(tools_.container->toolByClassName(QString::fromUtf8(className)));
    }

    // The item's picture as straight RGBA bytes, or grey levels for a one-channel item.
    static QImage pictureOf(const KivImagePresetItem& item) {
        return item.storage() ? item.imageWithSize(item.storage()->size()) : QImage();
    }

    std::shared_ptr<KivLayer3> picture_;
    PaintingToolsSupport tools_;
    QObject view_;
};

// Each maker adds one item to its library's current group holding the
// picture: in colour with its transparency, or as grey over white.
TEST_F(KivImage3PresetsTest, EachPresetHoldsThePictureInItsLibrarysCurrentGroup) {
    const struct {
        const char* name;
        const char* library;
        bool grey;
        std::function<std::shared_ptr<KivImagePresetItem>(KivImage3&)> make;
    } rows[] = {
        {"pattern", "patternsContainer", false, [](KivImage3& i) { return KivImage3Presets::addRGBAPatternPreset(i); }},
        {"grey pattern", "patternsContainer", true, [](KivImage3& i) { return KivImage3Presets::addBWPatternPreset(i); }},
        {"brush stamp", "imagesContainer", true, [](KivImage3& i) { return KivImage3Presets::addBWImagePreset(i); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto library = KivPresetManager::sharedInstance()->containerWithName(QString::fromUtf8(row.library));
        ASSERT_TRUE(library && library->currentGroup());
        const qsizetype before = library->currentGroup()->count();
        const auto item = row.make(*image);
        ASSERT_TRUE(item);
        EXPECT_EQ(library->currentGroup()->count(), before + 1);
        EXPECT_EQ(library->currentGroup()->items().back(), item);
        const QImage made = pictureOf(*item);
        ASSERT_EQ(made.size(), QSize(kSide, kSide));
        int worst = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const QRgb actual = made.pixel(x, y);
                if (row.grey) {
                    worst = std::max(worst, std::abs(qGray(actual) - greyOverWhite(x, y)));
                    continue;
                }
                const QRgb expected = pictureAt(x, y);
                worst = std::max({worst, std::abs(qAlpha(actual) - qAlpha(expected)),
                                  qAlpha(expected) ? std::abs(qRed(actual) - qRed(expected)) : 0});
            }
        EXPECT_LE(worst, 1);
    }
    EXPECT_EQ(image->undoManager()->undoCount(), 0u) << "a preset is no step of the document";
}

// The active tool takes a copy of the new pattern when it uses patterns, and
// keeps its own when it does not.
TEST_F(KivImage3PresetsTest, ThePatternBecomesTheActiveToolsPatternWhenItUsesOne) {
    activate("KivPaintTool");
    const auto painterPattern = tools_.container->activeTool()->pattern();
    ASSERT_TRUE(KivImage3Presets::addRGBAPatternPreset(*image));
    EXPECT_EQ(tools_.container->activeTool()->pattern(), painterPattern);

    activate("KivPatternBucketFillTool");
    const auto pattern = KivImage3Presets::addBWPatternPreset(*image);
    ASSERT_TRUE(pattern);
    const auto held = std::dynamic_pointer_cast<KivPatternPresetItem>(tools_.container->activeTool()->pattern());
    ASSERT_TRUE(held);
    EXPECT_NE(held, pattern) << "the tool holds a copy";
    EXPECT_EQ(pictureOf(*held), pictureOf(*pattern));
}

// Add Brush gives the paint tool a brush whose tip is the picture; one tap
// of it on a clear layer lays black where the picture is dark, as much as it
// is dark.
TEST_F(KivImage3PresetsTest, TheNewBrushPaintsThePicturesDarkPartsAsItsTip) {
    activate("KivPaintTool");
    const auto library = KivPresetManager::sharedInstance()->brushesContainer();
    ASSERT_TRUE(library && library->currentGroup());
    const qsizetype before = library->currentGroup()->count();
    const auto made = KivImage3Presets::addBrushPreset(*image);
    ASSERT_TRUE(made);
    EXPECT_EQ(library->currentGroup()->count(), before + 1);
    const auto tool = std::dynamic_pointer_cast<KivFreehandTool>(tools_.container->activeTool());
    ASSERT_TRUE(tool);
    const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
    ASSERT_TRUE(brush);
    EXPECT_NE(brush, made) << "the tool holds a copy";
    ASSERT_TRUE(std::dynamic_pointer_cast<KivImageStamp>(brush->stamp()));

    keepTheTipAlone(*brush);
    tool->setColor(KivColorPresetItem::colorWithRed(0, 0, 0));
    const auto layer = attachedLayer();
    image->deselectLayers();
    layer->select();
    image->updateActiveLayer();
    tools_.container->setActiveToolQuiet(nullptr);
    tools_.container->setActiveToolQuiet(tool);
    KivTouch touch = stylusTouchAt(CGPointMake(kSide / 2.0, kSide / 2.0), 1.0);
    tool->touchesBegan({touch}, touchEventOf(touch), &view_, touch.timestamp);
    tool->touchesEnded({touch}, touchEventOf(touch), &view_, -1.0);
    MainQueue::shared().drain();

    const std::vector<uint8_t> rgba = layerBytes(*layer, CGRectMake(0, 0, kSide, kSide));
    ASSERT_EQ(rgba.size(), std::size_t(kSide * kSide * 4));
    int worst = 0;
    QString where;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int alpha = rgba[std::size_t((y * kSide + x) * 4 + 3)];
            if (const int off = std::abs(alpha - (255 - greyOverWhite(x, y))); off > worst) {
                worst = off;
                where = QStringLiteral("%1, %2").arg(x).arg(y);
            }
        }
    EXPECT_LE(worst, 2) << where.toStdString();
}

}  // namespace
