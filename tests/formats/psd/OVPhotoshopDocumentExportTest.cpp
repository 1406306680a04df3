// A document written as a PSD file and read back by our reader: one record
// per raster layer and group (with its end record), the layer values, the
// content rectangles and pixels, distinct identifiers from the injected source.
#include "formats/psd/OVPhotoshopDocumentExport.h"
#include "formats/psd/OVPhotoshopDocumentReader.h"
#include "engine/graph/KivBlending.h"
#include "tests/engine/document/CompositeTestFixtures.h"
#include "tests/formats/psd/PSDTestFiles.h"
#include "tests/formats/psd/PSDWriterFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

// The 32 × 24 canvas is the size the file's header is expected to give back.
class OVPhotoshopDocumentExportTest : public CompositeTest {
protected:
    OVPhotoshopDocumentExportTest() : CompositeTest(CGSizeMake(32, 24)) {}
};

// Straight RGBA, four bytes a pixel, in the form in which the reader hands over a layer.
QByteArray solid(int pixels, std::array<uint8_t, 4> rgba) {
    QByteArray out;
    for (int i = 0; i < pixels; ++i) out.append(reinterpret_cast<const char*>(rgba.data()), 4);
    return out;
}

TEST_F(OVPhotoshopDocumentExportTest, LayersAndGroupsAreWrittenAsRecordsOurReaderReadsBack) {
    psdtest::setGenerousLimits();
    const auto base = painted("Base", CGRectMake(0, 0, 16, 24), Color::colorWithRed(1, 0, 0, 1));
    const auto inner = painted("Inner", CGRectMake(8, 4, 16, 8), Color::colorWithRed(0, 0, 1, 1));
    const auto g = group("G", {inner});
    const auto top = painted("Top", CGRectMake(20, 10, 12, 14), Color::colorWithRed(0, 1, 0, 0.5));
    const auto empty = painted("Empty", CGRectMake(0, 0, 0, 0), Color::colorWithRed(0, 1, 0, 1));
    const auto mask = painted("Mask", CGRectMake(22, 12, 6, 4), Color::colorWithRed(1, 1, 1, 1));
    // The order runs from the bottom of the stack to the top. The mask stands directly above Top
    // and is to become Top's user mask, not a record of its own.
    addToRoot({base, g, top, mask, empty});
    // 2 is also the value the importer gives to a layer made from a user mask.
    mask->properties()->setInteger(2, "masking");
    base->properties()->setFloat(0.5f, "opacity");
    inner->properties()->setBool(false, "enabled");
    setBlending(*inner, KivBlendingMultiply);
    // A closed group is written as section type 2; an open one would be type 1.
    g->deexpand();
    // The layers were painted behind their backs: their content rectangles are measured again.
    for (const auto& layer : {base, inner, top, mask, empty}) layer->updateContentBounds();
    // Brings the graph up to date with the properties and bounds set above before the exporter
    // uses the image.
    image->updateGraph();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.psd"));
    // The source repeats itself: every identifier in the file is still distinct.
    std::vector<uint32_t> draws{7, 7, 9, 9, 9, 11, 12, 13};
    // After the eighth draw the source gives 13 for good. The list holds five different values and
    // the file six records, so passing the draws straight through could not satisfy the count at
    // the end.
    size_t next = 0;
    OVPhotoshopDocumentExport exporter(*image, [&] { return draws[std::min(next++, draws.size() - 1)]; });
    Error error;
    ASSERT_TRUE(exporter.exportToPSDWithURL(QUrl::fromLocalFile(path), &error))
        << error.localizedDescription().toStdString();

    OVPhotoshopDocumentReader reader(path);
    // Collects the document and, by temporary name, the pixel blocks handed over while reading.
    const psdtest::ReadBack read = psdtest::readBack(reader);
    const auto& document = read.document;
    const QHash<QString, QByteArray>& handed = read.handed;
    ASSERT_TRUE(document) << reader.error().localizedDescription().toStdString();
    EXPECT_EQ(document->width, 32);
    EXPECT_EQ(document->height, 24);
    struct Expected {
        QString name;
        uint32_t type;
        uint8_t opacity;
        bool visible;
        const char* key;
        CGRect bounds;
        QByteArray rgba;
    };
    // Records run from the bottom up. A group takes two: its end record "</Layer set>" comes
    // first, then its children, then the record with its name and values. Six layers and groups
    // plus one end record, less the mask, which has no record, make six. Base's opacity of 0.5 is
    // 127.5 of 255 and is stored as 128, while Top's half transparency is in its pixels and leaves
    // its opacity at 255.
    const Expected expected[] = {
        {"Base", 0, 128, true, "norm", CGRectMake(0, 0, 16, 24), solid(16 * 24, {255, 0, 0, 255})},
        {"</Layer set>", 3, 255, true, "norm", CGRectZero, {}},
        {"Inner", 0, 255, false, "mul ", CGRectMake(8, 4, 16, 8), solid(16 * 8, {0, 0, 255, 255})},
        {"G", 2, 255, true, "norm", CGRectZero, {}},
        {"Top", 0, 255, true, "norm", CGRectMake(20, 10, 12, 14), solid(12 * 14, {0, 255, 0, 128})},
        {"Empty", 0, 255, true, "norm", CGRectZero, {}},
    };
    // Fatal, because the loop below indexes the layers by the expected count.
    ASSERT_EQ(document->layers.size(), std::size(expected));
    std::set<uint32_t> identifiers;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const OVLayer& layer = document->layers[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(layer.name, e.name);
        EXPECT_EQ(layer.type, e.type);
        EXPECT_EQ(layer.opacity, e.opacity);
        EXPECT_EQ(layer.isVisible(), e.visible);
        EXPECT_EQ(layer.blendModeKey, QLatin1String(e.key));
        EXPECT_EQ(layer.bounds(), e.bounds);
        EXPECT_EQ(layer.numberOfChannels(), 4u);
        // Groups, end records and the empty layer have no pixels to compare.
        if (!e.rgba.isEmpty()) {
            EXPECT_EQ(handed.value(layer.tempName), e.rgba);
        }
        EXPECT_EQ(layer.mask.has_value(), e.name == QLatin1String("Top"));
        if (layer.mask) {
            EXPECT_TRUE(layer.mask->isEnabled());
            const CGRect maskBounds = layer.mask->bounds();
            const QByteArray maskPixels = handed.value(layer.mask->tempName);
            // A mask has one byte a pixel; the size must be right before the loops index into it.
            ASSERT_EQ(maskPixels.size(), qsizetype(maskBounds.size.width * maskBounds.size.height));
            // White inside the mask layer's rectangle, nothing elsewhere in the mask's own rectangle.
            EXPECT_TRUE(CGRectContainsRect(maskBounds, CGRectMake(22, 12, 6, 4)));
            for (int y = 0; y < int(maskBounds.size.height); ++y)
                for (int x = 0; x < int(maskBounds.size.width); ++x) {
                    // Tests the centre of each pixel, so none falls on an edge: column 27 is
                    // tested at 27.5, inside the right edge at 28, and column 28 at 28.5, outside.
                    const CGPoint p = CGPointMake(maskBounds.origin.x + x + 0.5, maskBounds.origin.y + y + 0.5);
                    const int value = uint8_t(maskPixels[qsizetype(y * maskBounds.size.width + x)]);
                    EXPECT_EQ(value, CGRectContainsPoint(CGRectMake(22, 12, 6, 4), p) ? 255 : 0) << x << "," << y;
                }
        }
        identifiers.insert(layer.identifier);
    }
    // A set drops duplicates, so six entries mean that no two records share an identifier.
    EXPECT_EQ(identifiers.size(), std::size(expected));
}

TEST_F(OVPhotoshopDocumentExportTest, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    addToRoot({painted("Base", CGRectMake(0, 0, 16, 24), Color::colorWithRed(1, 0, 0, 1))});
    QTemporaryDir dir;
    // The directory "missing" is never made, so the file cannot be created.
    const QString path = dir.filePath(QStringLiteral("missing/doc.psd"));
    OVPhotoshopDocumentExport exporter(*image);
    Error error;
    EXPECT_FALSE(exporter.exportToPSDWithURL(QUrl::fromLocalFile(path), &error));
    EXPECT_TRUE(error.isValid());
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
