// Documents written as PSD files and opened again, and PSD files opened,
// written and opened again: the picture, the layers, the masks and clipping of
// groups, the kinds written as pixels and the names stay, as psd-tools reads them too.
#include "engine/document/KivTextLayer.h"
#include "engine/graph/KivBlending.h"
#include "engine/text/KivFontManager.h"
#include "engine/text/KivTextAttribute.h"
#include "platform/AttributedString.h"
#include "formats/psd/OVPhotoshopDocumentExport.h"
#include "formats/psd/OVPhotoshopDocumentImport.h"
#include "formats/psd/OVPhotoshopDocumentReader.h"
#include "tests/engine/document/CompositeTestFixtures.h"
#include "tests/formats/psd/PSDTestFiles.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Pictures that went through a file differ by the rounding of a mask or of a
// colour under partial cover at most.
constexpr int kTolerance = 2;

// Both members stay empty when the script fails, so callers check the layers before they use the
// picture.
struct PsdTools {
    QStringList layers;  // one line per layer, as psdtoolslayers.py prints it
    std::vector<uint8_t> composite;
};

// Gives a second opinion on a written file, independent of our reader. The script prints a line
// per layer and last the flattened picture in hex.
PsdTools psdTools(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QDir(testsupport::sourceDir()).filePath(QStringLiteral("tests/formats/psd/psdtoolslayers.py")),
                   QStringLiteral("--composite"), path});
    // Waits without a time limit. A Python that does not start, or a script that ends with an
    // error, gives the empty result.
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return {};
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty()) return {};
    // Taking the last line off also leaves the list with nothing but layers.
    const QByteArray composite = QByteArray::fromHex(lines.takeLast().toLatin1());
    return {lines, std::vector<uint8_t>(composite.begin(), composite.end())};
}

// The count of records of the file as our reader reads it; -1 when it is refused.
int recordsIn(const QString& path) {
    OVPhotoshopDocumentReader reader(path);
    // The pixels handed over during reading are dropped, since the count needs the records alone.
    reader.setTempDataBlock([](const QVariantMap&, const QByteArray&) {});
    const auto document = reader.document();
    return document ? int(document->layers.size()) : -1;
}

// Puts one format range over the whole string. The length is in UTF-16 units, as QTextLayout
// counts them.
AttributedString text(const QString& characters, float size) {
    AttributedString string{characters, {}};
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = int(characters.size());
    range.format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(QStringLiteral("DejaVuSans"), size));
    range.format.setProperty(KivTextAttribute::ForegroundColor, QColor(Qt::black));
    string.attributes.append(range);
    return string;
}

// The canvas is 24 × 16 pixels, which the picture comparisons repeat as numbers. Reopened
// documents are kept by the fixture, so a test may leave early through an ASSERT and they are
// still cleaned up.
class PSDRoundTripTest : public CompositeTest {
protected:
    PSDRoundTripTest() : CompositeTest(CGSizeMake(24, 16)) {}

    // The font manager is shared by the tests of the suite and works in a temporary folder; it is
    // taken away again after the last test.
    static void SetUpTestSuite() {
        KivFontManager::setSharedInstance(std::make_shared<KivFontManager>(
            KivFontManager::Sources{true, testsupport::makeTemporaryDirectory(), QString()}));
    }
    static void TearDownTestSuite() { KivFontManager::setSharedInstance(nullptr); }
    void SetUp() override {
        CompositeTest::SetUp();
        psdtest::setGenerousLimits();
    }
    void TearDown() override {
        // Reopened documents are cleaned up before the base fixture takes down its own state.
        for (const auto& other : opened_) other->cleanup();
        opened_.clear();
        CompositeTest::TearDown();
    }

    // Renders the document to plain RGBA bytes for comparison. The graph is brought up to date
    // first, so that recent changes are in the picture. A pixel such as 200, 10, 0 with alpha 0
    // becomes four zeros, because two programs may keep different colours where nothing is seen.
    // Without a storage the result is empty.
    static std::vector<uint8_t> compositeOf(KivImage3& document) {
        document.updateGraph();
        const auto storage = document.mergedRAMStorage(true);
        if (!storage) return {};
        std::vector<uint8_t> pixels = pixelsOf(*storage);
        // The pixels have been copied out by now, so the storage can be given up.
        storage->cleanup();
        // Where nothing is, no colour counts.
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (pixels[i + 3] == 0) std::fill_n(pixels.begin() + std::ptrdiff_t(i), 3, 0);
        return pixels;
    }
    // Returns the path even when the export failed; the failure is recorded here, and the reading
    // that follows fails in turn.
    QString exported(KivImage3& document, const QString& name) {
        const QString path = QDir(folder_).filePath(name);
        OVPhotoshopDocumentExport exporter(document);
        Error error;
        EXPECT_TRUE(exporter.exportToPSDWithURL(QUrl::fromLocalFile(path), &error))
            << error.localizedDescription().toStdString();
        return path;
    }
    // May return null, so callers assert on the result before they use it.
    std::shared_ptr<KivImage3> reopened(const QString& path) {
        Error error;
        auto document = OVPhotoshopDocumentImport::imageFromFile(path, &error);
        EXPECT_TRUE(document) << error.localizedDescription().toStdString();
        if (document) opened_.push_back(document);
        return document;
    }
    static QStringList names(KivImage3& document) {
        QStringList out;
        for (const auto& merger : document.allMergers()) out << merger->name();
        return out;
    }

    // gtest makes a new fixture object for each test, so files of the same name in two tests do
    // not meet.
    QString folder_ = testsupport::makeTemporaryDirectory();
    std::vector<std::shared_ptr<KivImage3>> opened_;
};

// The window spans x 4 to 12 and y 4 to 10, and the green starts at y 8, so green may show only in
// x 4 to 12 and y 8 to 10. Losing either the mask or the clipping changes the picture.
TEST_F(PSDRoundTripTest, AGroupsMaskAndAGroupsClippingAreWrittenAndReopenAsThePicture) {
    // Bottom to top: blue ground; a group masked to a small window; a green
    // group clipped to the masked group.
    const auto ground = painted("Ground", CGRectMake(0, 0, 24, 16), Color::colorWithRed(0, 0, 1, 1));
    const auto masked = group("Masked", {painted("Red", CGRectMake(2, 2, 18, 10), Color::colorWithRed(1, 0, 0, 1))});
    const auto mask = painted("Window", CGRectMake(4, 4, 8, 6), Color::colorWithRed(1, 1, 1, 1));
    const auto clipped = group("Clipped", {painted("Green", CGRectMake(0, 8, 24, 8), Color::colorWithRed(0, 1, 0, 1))});
    addToRoot({ground, masked, mask, clipped});
    // The value 2 turns the layer into the mask of the group beneath it; 3 on the next line clips
    // a group to what lies below.
    mask->properties()->setInteger(2, "masking");
    clipped->properties()->setInteger(3, "masking");
    // The fixture paints the pixels directly, so the bounds must be worked out again before
    // export. Groups fail the cast and are passed over.
    for (const auto& merger : image->allMergers())
        if (const auto content = std::dynamic_pointer_cast<KivContentMerger>(merger)) content->updateContentBounds();
    // Taken before the export, as the reference for both psd-tools and our own import.
    const std::vector<uint8_t> original = compositeOf(*image);

    const QString path = exported(*image, QStringLiteral("groups.psd"));
    const PsdTools read = psdTools(path);
    ASSERT_FALSE(read.layers.isEmpty()) << "psd-tools (python3-psd-tools, scripts/setup) did not read the file";
    QHash<QString, QStringList> byName;
    // The fields of a line are split by tabs. Those used in these tests are 0 kind, 1 name, 2
    // short name, 3 clipping, 4 opacity, 5 blend key, 6 rectangle and 7 mask, with "-" for no
    // mask.
    for (const QString& line : read.layers) byName.insert(line.section(QLatin1Char('\t'), 1, 1), line.split('\t'));
    // Fatal, because operator[] on a missing name would insert an empty list, and indexing that
    // would run past its end.
    ASSERT_TRUE(byName.contains("Masked") && byName.contains("Clipped")) << read.layers.join('\n').toStdString();
    EXPECT_NE(byName["Masked"][7], "-");        // the group's mask
    EXPECT_EQ(byName["Clipped"][3], "1");       // the group's clipping
    EXPECT_EQ(byName["Masked"][3], "0");
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), read.composite, original, 24, 16, kTolerance));

    const auto again = reopened(path);
    ASSERT_TRUE(again);
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), compositeOf(*again), original, 24, 16,
                                            kTolerance));
}

// The text comes back as pixels, so what is checked is its look and its layer properties, not its
// characters.
TEST_F(PSDRoundTripTest, ATextLayerIsWrittenAsAPixelLayerWithItsNameBlendModeAndOpacity) {
    const auto paper = painted("Paper", CGRectMake(0, 0, 24, 16), Color::colorWithRed(1, 1, 0.5, 1));
    addToRoot({paper});
    paper->updateContentBounds();  // painted behind its back
    const auto hello = image->addTextLayerWithString(text(QStringLiteral("Hi"), 12), CGPointMake(2, 1));
    ASSERT_TRUE(hello);
    hello->setNameQuiet(QStringLiteral("Hello"));
    // Half opacity is stored in a byte: 0.5 × 255 = 127.5, rounded to the 128 expected below.
    hello->properties()->setFloat(0.5f, "opacity");
    setBlending(*hello, KivBlendingMultiply);
    const std::vector<uint8_t> original = compositeOf(*image);

    const QString path = exported(*image, QStringLiteral("text.psd"));
    const PsdTools read = psdTools(path);
    // Fatal, since the text layer is read from index 1, above the paper.
    ASSERT_EQ(read.layers.size(), 2) << read.layers.join('\n').toStdString();
    const QStringList line = read.layers[1].split('\t');
    EXPECT_EQ(line.mid(0, 2), (QStringList{"pixel", "Hello"}));
    EXPECT_EQ(line[4], "128");
    EXPECT_EQ(line[5], "mul ");
    // An empty rectangle would mean that no glyph was drawn into the layer.
    EXPECT_NE(line[6], "0,0,0,0");
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), read.composite, original, 24, 16, kTolerance));

    const auto again = reopened(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(names(*again), (QStringList{"Paper", "Hello"}));
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), compositeOf(*again), original, 24, 16,
                                            kTolerance));
}

// The short name loses what Mac Roman lacks: the check mark and the alien become one "?" each,
// while the euro, ü and infinity signs stay. The duck's name is cut after 31 characters, which
// leaves a space at its end.
TEST_F(PSDRoundTripTest, NamesAreWrittenWholeBesideAShortNameOfAtMost31MacRomanCharacters) {
    struct Case {
        QString name;
        QString shortName;
    };
    const Case cases[] = {
        {QString::fromUtf8("\xc3\x89" "bauche \xe2\x9c\x93"), QString::fromUtf8("\xc3\x89" "bauche ?")},
        {QStringLiteral("Duck in foreground, rainbow in background"), QStringLiteral("Duck in foreground, rainbow in ")},
        {QString::fromUtf8("\xf0\x9f\x91\xbd"), QStringLiteral("?")},
        {QString::fromUtf8("\xe2\x82\xac \xc3\xbc \xe2\x88\x9e"), QString::fromUtf8("\xe2\x82\xac \xc3\xbc \xe2\x88\x9e")},
    };
    KivImage3::MergerList layers;
    // The layers share one rectangle and colour, as the names alone matter here.
    for (const Case& c : cases) layers.push_back(painted(c.name, CGRectMake(0, 0, 2, 2), Color::colorWithRed(1, 0, 0, 1)));
    addToRoot(layers);
    for (const auto& layer : layers) std::static_pointer_cast<KivLayer3>(layer)->updateContentBounds();
    const QString path = exported(*image, QStringLiteral("names.psd"));
    const PsdTools read = psdTools(path);
    ASSERT_EQ(read.layers.size(), qsizetype(std::size(cases))) << "psd-tools did not read the file";
    // The layers were added in the order of the cases and are listed from the bottom up, so the
    // same index fits both.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        const QStringList line = read.layers[qsizetype(i)].split('\t');
        EXPECT_EQ(line[1], cases[i].name);
        EXPECT_EQ(line[2], cases[i].shortName);
    }
    const auto again = reopened(path);
    ASSERT_TRUE(again);
    QStringList expected;
    for (const Case& c : cases) expected << c.name;
    // Our import must take the long names; the short ones would differ for three of the four
    // cases.
    EXPECT_EQ(names(*again), expected);
}

// Files opened, written and opened again keep their layers and their picture,
// and the written file has as many records as the one read.
TEST_F(PSDRoundTripTest, AFileOpenedWrittenAndOpenedAgainKeepsItsLayersAndPicture) {
    for (const char* name : {"layered", "attributes", "mask-20", "mask-36", "empty-mask-white", "empty-mask-black",
                             "backwards-mask-black", "white-default-mask", "backwards-fill", "unicode-names"}) {
        SCOPED_TRACE(name);
        // The Python helper writes the input file, so the first opening reads a file our writer
        // did not make.
        const QString path = psdtest::writeCase(QString::fromLatin1(name));
        ASSERT_FALSE(path.isEmpty()) << "python3 could not write the case";
        const auto first = reopened(path);
        ASSERT_TRUE(first);
        // The reference is the picture after the first opening, so this test measures what writing
        // and reopening change, not how the first file was understood.
        const std::vector<uint8_t> picture = compositeOf(*first);
        const QString written = exported(*first, QString::fromLatin1(name) + QStringLiteral(".psd"));
        // Counts raw records, so a record that was added or lost on the way shows even if the
        // layer names agree.
        EXPECT_EQ(recordsIn(written), recordsIn(path));
        const auto second = reopened(written);
        ASSERT_TRUE(second);
        EXPECT_EQ(names(*second), names(*first));
        // The size comes from the opened document, since these files need not have the fixture's
        // canvas size.
        const int width = int(first->size().width);
        const int height = int(first->size().height);
        EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), compositeOf(*second), picture, width,
                                                height, kTolerance));
    }
}

}  // namespace
