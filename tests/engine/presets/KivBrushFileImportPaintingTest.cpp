// ABR and TPL files written by our own writer (brushfilewriter.py) imported
// through the brush library and the formats area's readers, end to end; each
// brush with a sampled tip paints a dab that is the file's tip.
#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivStamp.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/presets/KivBrushesPresetGroup.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivFreehandTool.h"
#include "tests/engine/brush/DrawableTestSupport.h"
#include "formats/adobe/OVAdobeBrushFileReader.h"
#include "tests/engine/presets/TipAloneBrush.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/engine/tools/PaintingToolsSupport.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <tuple>

#include <gtest/gtest.h>

namespace {

// Large enough to leave a wide empty border round both tips, where paint that doesn't belong would
// show up.
constexpr int kCanvas = 128;
constexpr double kCentre = 64;

// A tip as the writer script stores it, apart from the brush file: a square of side × side pixels
// under its identifier.
struct Tip {
    QString identifier;
    int side = 0;
};
// These must agree with what brushfilewriter.py writes. One side is even and the other odd, so
// both ways of centring a tip on the pixel grid are covered.
const Tip kRoughInk{QStringLiteral("$3f2a-rough-ink"), 24};
const Tip kChalk{QStringLiteral("$91c0-chalk"), 17};

// Joins a canvas, a temporary installation and the real file reader, so that a brush goes from a
// file's bytes to painted pixels. import() yields brushes, dabAlpha() paints one, and
// expectDabIsTip() compares the result with the tip file.
class KivBrushFileImportPaintingTest : public DrawableTest {
protected:
    KivBrushFileImportPaintingTest() : DrawableTest(CGSizeMake(kCanvas, kCanvas)) {}

    // The order counts: the installation is pointed at the new folder before the preset manager is
    // reset, so nothing kept from an earlier test refers to another folder.
    void SetUp() override {
        DrawableTest::SetUp();
        root_ = testsupport::makeTemporaryDirectory();
        presetfixtures::useInstallationIn(QDir(root_));
        KivPresetManager::resetSharedInstance();
        KivImagesPresetContainer::registerStampAndPatternLibraries();
        tools_.start(image);
        // The reader is set for the library as a whole, not for one object, so TearDown has to
        // take it away again.
        KivBrushesPresetContainer::setBrushFileReader(&OVAdobeBrushFileReader::read);
        files_ = QDir(root_).filePath(QStringLiteral("files"));
        QDir().mkpath(files_);
        const QString writer = QDir(testsupport::sourceDir()).filePath(QStringLiteral("tests/engine/presets/brushfilewriter.py"));
        // Runs the script to its end and needs python3 to be found by name. A fatal failure in
        // SetUp skips the test body, so no test goes on without its files.
        ASSERT_EQ(QProcess::execute(QStringLiteral("python3"), {writer, files_}), 0);
    }
    // Lets go of the layer before the tools and the canvas it was attached to are taken down.
    void TearDown() override {
        layer_.reset();
        KivBrushesPresetContainer::setBrushFileReader(nullptr);
        tools_.stop();
        presetfixtures::leaveInstallation();
        DrawableTest::TearDown();
    }

    // The brushes the file added to an emptied current group, in order.
    std::vector<std::shared_ptr<KivBrushPresetItem>> import(const QString& name) {
        const auto library = KivBrushesPresetContainer::shared();
        EXPECT_TRUE(library);
        if (!library) return {};
        // Shows that the import has finished by the time importWithURL returns. The callback holds
        // references to locals, so it must not be called any later.
        bool completed = false;
        library->importWithURL(QUrl::fromLocalFile(QDir(files_).filePath(name)), false, [&](const Error& error) {
            EXPECT_FALSE(error.isValid()) << qPrintable(error.localizedDescription());
            completed = true;
        });
        EXPECT_TRUE(completed);
        std::vector<std::shared_ptr<KivBrushPresetItem>> brushes;
        // Items that are not brushes are left out here, so they show up as a wrong count in the
        // tests.
        for (const auto& item : library->currentGroup()->items())
            if (auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(item)) brushes.push_back(brush);
        return brushes;
    }

    // Gives an empty array when the file can't be opened; the size check in expectDabIsTip() turns
    // that into a failure.
    QByteArray tipPixels(const Tip& tip) const {
        QFile file(QDir(files_).filePath(tip.identifier + QStringLiteral(".pixels")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // One pen tap of a copy of the brush, painting black on a clear layer with
    // its scatter, dynamics, texture, smoothing and tool options out of the way,
    // so that the dab is the tip alone; the layer's alpha.
    std::vector<uint8_t> dabAlpha(const KivBrushPresetItem& imported, CGPoint centre) {
        // The copy keeps the imported brush as it was, since switching off its dynamics and
        // texture changes properties.
        const auto brush = imported.copyBrush();
        keepTheTipAlone(*brush);
        // The layer is made once and cleared before each dab, so a second dab in one test doesn't
        // land on the first.
        if (!layer_) layer_ = attachedLayer();
        fillWithColor(*layer_->contentBuffer()->bufferInLevel(1), Color::clearColor());
        layer_->changed();
        layer_->select();
        image->updateActiveLayer();
        const auto* cls = KivClassRegistry::shared().classNamed(QStringLiteral("KivPaintTool"));
        EXPECT_TRUE(cls);
        // A function with a return value can't use ASSERT, so it returns an empty vector, which
        // the caller's size check reports.
        if (!cls) return {};
        const auto tool = std::dynamic_pointer_cast<KivFreehandTool>(cls->instantiate());
        tool->setBrush(brush);
        tool->attachNecessaryObjects();
        tool->setColor(KivColorPresetItem::colorWithRed(0, 0, 0));
        tools_.container->setActiveToolQuiet(tool);
        KivTouch touch = stylusTouchAt(centre, 1.0);
        // Began and ended at the same point with no move between them, so the stroke has no length
        // along which further dabs could be spaced.
        tool->touchesBegan({touch}, touchEventOf(touch), &view_, touch.timestamp);
        tool->touchesEnded({touch}, touchEventOf(touch), &view_, -1.0);
        // Work the stroke has posted to the main queue must run before the pixels are read, or the
        // layer could still lack the dab.
        MainQueue::shared().drain();
        tools_.container->setActiveToolQuiet(nullptr);
        const std::vector<uint8_t> rgba = layerBytes(*layer_, CGRectMake(0, 0, kCanvas, kCanvas));
        std::vector<uint8_t> alpha;
        // Starts at the fourth byte of each RGBA pixel. Black paint leaves the colour bytes at
        // zero, so the shape of the dab is in the alpha alone.
        for (std::size_t i = 3; i < rgba.size(); i += 4) alpha.push_back(rgba[i]);
        return alpha;
    }

    // The dab against the file's tip placed on the dab's painted box, within 2/255.
    void expectDabIsTip(const KivBrushPresetItem& brush, const Tip& tip) {
        SCOPED_TRACE(brush.name().toStdString());
        const QByteArray expectedTip = tipPixels(tip);
        // Also guards the indexing below, which reads side × side bytes.
        ASSERT_EQ(expectedTip.size(), tip.side * tip.side);
        // The tap at the centre of the tip's square on whole pixels.
        const int left = int(kCentre) - tip.side / 2;
        // The division by 2.0 matters for an odd side. Side 24 gives left 52 and centre 64; side
        // 17 gives left 56 and centre 64.5, the middle of a pixel, so the tip's pixels fall on
        // whole canvas pixels and aren't blurred.
        const double centre = left + tip.side / 2.0;
        const std::vector<uint8_t> alpha = dabAlpha(brush, CGPointMake(centre, centre));
        ASSERT_EQ(alpha.size(), std::size_t(kCanvas * kCanvas));
        // Zero everywhere but under the tip, so stray paint outside the square fails the
        // comparison as well.
        std::vector<uint8_t> expected(alpha.size(), 0);
        for (int ty = 0; ty < tip.side; ++ty)
            for (int tx = 0; tx < tip.side; ++tx)
                expected[std::size_t((left + ty) * kCanvas + left + tx)] = uint8_t(expectedTip[ty * tip.side + tx]);
        EXPECT_TRUE(testsupport::pixelBytesNear(alpha, expected, kCanvas, kCanvas, 1, 2));
    }

    QString root_, files_;
    PaintingToolsSupport tools_;
    QObject view_;
    std::shared_ptr<KivLayer3> layer_;
};

// Covers a file with two sampled tips and one computed tip. The computed one has no pixel file to
// compare with, so its kind is checked instead, by the name of its size property.
TEST_F(KivBrushFileImportPaintingTest, AnABRFilesBrushesPaintItsTips) {
    const auto brushes = import(QStringLiteral("brushes.abr"));
    // Has to stop the test on a wrong count, as the lines below index the vector.
    ASSERT_EQ(brushes.size(), 3u);
    EXPECT_EQ(brushes[0]->name(), QStringLiteral("Rough Ink"));
    EXPECT_EQ(brushes[1]->name(), QStringLiteral("Chalk"));
    EXPECT_EQ(brushes[2]->name(), QStringLiteral("Hard Round 9"));
    // The texture came from the file's pattern; the third brush is computed.
    EXPECT_TRUE(brushes[0]->pattern());
    EXPECT_TRUE(brushes[0]->properties()->boolForKey(KivBrushKey::patternEnabled));
    EXPECT_EQ(brushes[1]->properties()->integerForKey(KivBrushKey::jitterCount), 2);
    EXPECT_EQ(brushes[2]->stamp()->sizePropertyName(), QStringLiteral("diameter"));
    expectDabIsTip(*brushes[0], kRoughInk);
    expectDabIsTip(*brushes[1], kChalk);
}

// The brushes share the default name, so their order is all that tells them apart: it must be the
// order of the samples in the file.
TEST_F(KivBrushFileImportPaintingTest, AnOldABRFilesSamplesBecomeBrushes) {
    const auto brushes = import(QStringLiteral("old.abr"));
    ASSERT_EQ(brushes.size(), 2u);
    EXPECT_EQ(brushes[0]->name(), QStringLiteral("Brush"));
    EXPECT_EQ(brushes[1]->name(), QStringLiteral("Brush"));
    expectDabIsTip(*brushes[0], kRoughInk);
    expectDabIsTip(*brushes[1], kChalk);
}

// Checks that the tool's own options arrive along with the tip. Only the first brush is painted
// and compared.
TEST_F(KivBrushFileImportPaintingTest, AToolPresetFilesBrushesPaintItsTips) {
    const auto brushes = import(QStringLiteral("tools.tpl"));
    ASSERT_EQ(brushes.size(), 2u);
    EXPECT_EQ(brushes[0]->name(), QStringLiteral("Ink Tool"));
    EXPECT_EQ(brushes[1]->name(), QStringLiteral("Soft Tool"));
    const auto& options = *brushes[0]->properties();
    EXPECT_FLOAT_EQ(options.floatForKey(KivBrushKey::autosetOpacity), 0.8f);
    EXPECT_FLOAT_EQ(options.floatForKey(KivBrushKey::autosetFlow), 0.6f);
    EXPECT_EQ(options.integerForKey(KivBrushKey::smoothing), 10);
    EXPECT_EQ(options.integerForKey(KivBrushKey::autosetBlending), 9);  // screen
    EXPECT_TRUE(brushes[0]->pattern());
    expectDabIsTip(*brushes[0], kRoughInk);
}

// Every truncation of the files, and the files with their tip sides lying,
// gives what it can and never a crash or an allocation the file did not earn.
TEST_F(KivBrushFileImportPaintingTest, DamagedFilesGiveWhatTheyCan) {
    auto& manager = KivStorageManager::sharedInstance();
    // Reads and imports one byte array and returns how many brushes it gave. Each call makes a new
    // group, so the counts don't add up across calls.
    const auto add = [&](const QByteArray& bytes, bool toolPresets) {
        const auto group = KivPresetGroup::initEmptyWithURL<KivBrushesPresetGroup>(
            QUrl::fromLocalFile(QDir(root_).filePath("Damaged.morvessan_brushes")), KivBrushPresetItem::itemClass());
        // The reader puts its data into the temporary block, and the import still needs it
        // afterwards, so the block is closed only once the items are added.
        manager.startTemp();
        const QVariantMap read = OVAdobeBrushFileReader::read(bytes, toolPresets, manager.tempDataBlock());
        const qint32 added = toolPresets ? group->addItemsFromDictionaryTPL(read) : group->addItemsFromDictionaryABR(read);
        manager.endTemp();
        group->cleanup();
        return added;
    };
    // The last number is what the undamaged file gives, the same counts the tests above expect.
    for (const auto& [name, toolPresets, whole] :
         {std::tuple{"brushes.abr", false, 3}, std::tuple{"old.abr", false, 2}, std::tuple{"tools.tpl", true, 2}}) {
        QFile file(QDir(files_).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(add(bytes, toolPresets), whole) << name;
        // Begins with an empty file and cuts three bytes further each time. A cut file may give
        // fewer brushes, so only the upper limit is checked; getting through the loop is the other
        // half of the test.
        for (qsizetype length = 0; length < bytes.size(); length += 3)
            EXPECT_LE(add(bytes.left(length), toolPresets), whole) << name << " cut at " << length;
    }
    // The old file's first tip claims 60000 × 60000 pixels: it is skipped, the second still comes.
    QFile old(QDir(files_).filePath("old.abr"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    QByteArray lying = old.readAll();
    // 0xEA60 is 60000 with the high byte first. The product of two such sides, 3.6 billion,
    // doesn't fit a signed 32-bit integer, so a size check done in int would overflow.
    const char huge[] = {char(0xEA), char(0x60)};
    // The sum walks over the fields before the first tip's sides and comes to byte 25; the other
    // side follows at 27. Two bytes replace two, so nothing after them moves and the second tip
    // can still be found.
    lying.replace(4 + 2 + 4 + 4 + 2 + 4 + 1 + 4, 2, huge, 2);
    lying.replace(4 + 2 + 4 + 4 + 2 + 4 + 1 + 6, 2, huge, 2);
    EXPECT_EQ(add(lying, false), 1);
}

}  // namespace
