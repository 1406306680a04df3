// PSD files made into documents, compared as pictures with what ImageMagick
// reads as the file's merged image.
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/properties/KivProperties.h"
#include "formats/psd/OVPhotoshopDocumentImport.h"
#include "formats/psd/OVPhotoshopDocumentReader.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/formats/psd/PSDTestFiles.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The fixture's own blank document gives way to the imported one.
class OVPhotoshopDocumentImportTest : public DocumentGraphTest {
protected:
    // The size hardly matters, since a test that calls import() replaces this document.
    OVPhotoshopDocumentImportTest() : DocumentGraphTest(CGSizeMake(1, 1)) {}
    void SetUp() override {
        DocumentGraphTest::SetUp();
        psdtest::setGenerousLimits();
    }
    // Puts the file's document in the fixture's place. The old one is cleaned up before it is let
    // go, and the graph is updated so that composite() shows the new one. A failed ASSERT leaves
    // this helper and not the test, which then goes on with the earlier document.
    void import(const QString& path) {
        Error error;
        auto imported = OVPhotoshopDocumentImport::imageFromFile(path, &error);
        ASSERT_TRUE(imported) << error.localizedDescription().toStdString();
        image->cleanup();
        image = std::move(imported);
        image->updateGraph();
    }
    // The document's composite as straight RGBA.
    std::vector<uint8_t> composite() {
        // Gives an empty vector when there is no storage, which the size checks and comparisons in
        // the tests then report. The pixels are copied out before the storage is cleaned up.
        const auto storage = image->mergedRAMStorage(true);
        if (!storage) return {};
        std::vector<uint8_t> pixels = pixelsOf(*storage);
        storage->cleanup();
        return pixels;
    }
    // ImageMagick's reading of the file's merged image, as straight RGBA.
    static std::vector<uint8_t> magickMergedImage(const QString& path, int width, int height) {
        const QString png = QDir(testsupport::makeTemporaryDirectory()).filePath(QStringLiteral("merged.png"));
        // "[0]" picks the first picture ImageMagick finds in a PSD, the merged one; the layers
        // follow it. Any exit code but 0, also when the program cannot be started, gives an empty
        // result.
        if (QProcess::execute(QStringLiteral("convert"), {path + QStringLiteral("[0]"), png}) != 0) return {};
        const QImage picture = QImage(png).convertToFormat(QImage::Format_RGBA8888);
        // A PNG that could not be loaded is a null QImage of width 0, so it ends here too.
        if (picture.width() != width || picture.height() != height) return {};
        std::vector<uint8_t> pixels;
        // Copies row by row, 4 × width bytes each, so nothing depends on how QImage pads its
        // lines.
        for (int y = 0; y < height; ++y)
            pixels.insert(pixels.end(), picture.constScanLine(y), picture.constScanLine(y) + 4 * width);
        return pixels;
    }
    // The blending mode is kept in the fill effect's properties, whereas opacity and selection are
    // in the layer's own.
    static int blending(const KivMerger& merger) {
        return merger.effects()->fillEffect()->properties()->integerForKey(QStringLiteral("blending"));
    }

};

TEST_F(OVPhotoshopDocumentImportTest, LayersAndAGroupBecomeTheDocumentsTreeAndCompositeAsTheFileDoes) {
    const QString path = psdtest::writeCase(QStringLiteral("layered"));
    import(path);
    // The array runs from the bottom of the stack up: Red lies below the group.
    const auto& top = image->rootLayers()->mergersArray();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->name(), QStringLiteral("Red"));
    const auto group = std::dynamic_pointer_cast<KivLayersGroup>(top[1]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name(), QStringLiteral("Group"));
    EXPECT_EQ(blending(*group), 28);  // pass-through
    // The group's end record, which the reader lists among its children, does not become a layer.
    ASSERT_EQ(group->mergersArray().size(), 1u);
    const auto blue = group->mergersArray()[0];
    EXPECT_EQ(blue->name(), QStringLiteral("Blue"));
    // 128 / 255 is about 0.502. One step of 255 is 0.0039, so the tolerance allows a difference of
    // one step.
    EXPECT_NEAR(blue->properties()->floatForKey(QStringLiteral("opacity")), 128.0 / 255.0, 0.005);
    EXPECT_TRUE(blue->properties()->boolForKey(QStringLiteral("selected")));

    // Checked for emptiness first, so that a missing or failing ImageMagick is told apart from a
    // wrong picture.
    const std::vector<uint8_t> expected = magickMergedImage(path, 8, 6);
    ASSERT_FALSE(expected.empty()) << "ImageMagick did not read the file";
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), composite(), expected, 8, 6, 1));
}

TEST_F(OVPhotoshopDocumentImportTest, AFileImageMagickWroteCompositesAsImageMagickReadsIt) {
    const QString path = QDir(testsupport::makeTemporaryDirectory()).filePath(QStringLiteral("Magick.psd"));
    // ImageMagick writes its first picture as the merged image: here the two layers flattened.
    const QStringList bottom{"-size", "8x6", "gradient:red-yellow"};
    // The page offset places the 4 × 3 half-transparent blue at column 2, row 1 of the 8 × 6
    // picture.
    const QStringList half{"-size", "4x3", "xc:rgba(0,0,255,0.5)", "-set", "page", "+2+1"};
    // Three pictures in parentheses: both layers flattened, then Bottom, then Half. The flattened
    // one must stay first, as it becomes the merged image that the composite is compared with. The
    // labels become the layer names checked below.
    const QStringList make = QStringList{"(", "("} + bottom + QStringList{")", "("} + half +
                             QStringList{")", "-flatten", ")", "("} + bottom + QStringList{"-set", "label", "Bottom", ")", "("} +
                             half + QStringList{"-set", "label", "Half", ")", "-depth", "8", path};
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), make), 0);
    import(path);
    const auto& top = image->rootLayers()->mergersArray();
    // Two and not three: the first picture written is the merged image and gives no layer.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->name(), QStringLiteral("Bottom"));
    EXPECT_EQ(top[1]->name(), QStringLiteral("Half"));
    const std::vector<uint8_t> expected = magickMergedImage(path, 8, 6);
    ASSERT_FALSE(expected.empty()) << "ImageMagick did not read the file";
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), composite(), expected, 8, 6, 1));
}

TEST_F(OVPhotoshopDocumentImportTest, AUserMaskBecomesAMaskLayerAboveItsLayer) {
    import(psdtest::writeCase(QStringLiteral("mask-36")));
    // The mask follows its layer in the array, which puts it directly above.
    const auto& top = image->rootLayers()->mergersArray();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->name(), QStringLiteral("Masked"));
    EXPECT_EQ(top[1]->name(), QStringLiteral("Mask"));
    EXPECT_EQ(top[1]->properties()->integerForKey(QStringLiteral("masking")), 2);
    // The mask's values 0, 64, 128, 255 scale the layer's opaque colour.
    const std::vector<uint8_t> pixels = composite();
    // Four pixels of four bytes; a wrong size would make the indexing below run out of range.
    ASSERT_EQ(pixels.size(), 16u);
    const int alphas[] = {0, 64, 128, 255};
    // Byte 4i + 3 is the alpha of pixel i.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(pixels[std::size_t(4 * i + 3)], alphas[i], 1) << "pixel " << i;
}

// A mask without pixels is its default colour everywhere; a white-default mask
// is white beyond its rectangle. The 4 × 2 picture's transparency, row by row.
TEST_F(OVPhotoshopDocumentImportTest, MasksShowTheirDefaultColourOutsideTheirPixels) {
    struct Case {
        const char* name;
        std::vector<int> alphas;
    };
    // In the first case the layer's own pixels fill the left two columns, and the white mask
    // leaves them as they are; a black default hides them all. In the last case the one black
    // pixel of the mask, the second, makes a hole and the rest stays opaque.
    const Case cases[] = {
        {"empty-mask-white", {255, 255, 0, 0, 255, 255, 0, 0}},
        {"empty-mask-black", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"backwards-mask-black", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"white-default-mask", {255, 0, 255, 255, 255, 255, 255, 255}},
    };
    // Each import cleans up the document of the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        import(psdtest::writeCase(QString::fromLatin1(c.name)));
        const std::vector<uint8_t> pixels = composite();
        // 4 × 2 pixels of four bytes.
        ASSERT_EQ(pixels.size(), 32u);
        for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(pixels[4 * i + 3], c.alphas[i], 1) << "pixel " << i;
    }
}

// The painter is told once which layers use what was not read, and which were
// damaged; a file read whole says nothing.
TEST_F(OVPhotoshopDocumentImportTest, TheNoticeNamesTheLayersThatMayLookDifferentOrWereDamaged) {
    struct Case {
        const char* name;
        QString title;
        QString text;
    };
    // An empty title means that no notice is expected. The notice names layers from the top of the
    // stack down, the reverse of the reader's order: Shadow is the lowest of the five and comes
    // last.
    const Case cases[] = {
        {"layered", {}, {}},
        {"unread-features", "Some layers may look different",
         "These layers use what is not read here and may look different: \u201cFaded\u201d (fill opacity), "
         "\u201cOutline\u201d (a vector mask, layer effects), \u201cLevels\u201d (an adjustment), \u201cTint\u201d "
         "(a fill), \u201cShadow\u201d (layer effects)."},
        {"damaged-rle", "Parts of the file were damaged",
         "These layers were damaged in the file; the rows that could not be read were filled with empty pixels: "
         "\u201cCut\u201d, \u201cRuns\u201d."},
        {"spot-channel", "Some layers may look different",
         "The file's spot colour channels (1) are not read and not shown."},
        {"short-merged", "Parts of the file were damaged",
         "The picture was damaged in the file; the rows that could not be read were filled with empty pixels."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        // Starts with an error already set, so the case without a notice also proves that the
        // importer clears what it is given.
        Error notice = Error::errorWithDomain(QStringLiteral("stale"), 1, QStringLiteral("stale"));
        const auto imported =
            OVPhotoshopDocumentImport::imageFromFile(psdtest::writeCase(QString::fromLatin1(c.name)), &error, &notice);
        ASSERT_TRUE(imported) << error.localizedDescription().toStdString();
        // These documents never become the fixture's image, so each is cleaned up here, ahead of
        // the branch that leaves the loop body early.
        imported->cleanup();
        if (c.title.isEmpty()) {
            EXPECT_FALSE(notice) << notice.localizedDescription().toStdString();
            continue;
        }
        EXPECT_EQ(notice.domain(), OVPhotoshopDocumentReader::ErrorDomain);
        // Both titles come with the same code; the title is the description, and the text with the
        // layer names is the failure reason.
        EXPECT_EQ(notice.code(), OVPhotoshopDocumentReader::LayersMayLookDifferent);
        EXPECT_EQ(notice.localizedDescription(), c.title);
        EXPECT_EQ(notice.userInfo().value(Error::LocalizedFailureReasonKey).toString(), c.text);
    }
}

TEST_F(OVPhotoshopDocumentImportTest, AFileWithoutLayersIsOneSelectedBackground) {
    import(psdtest::writeCase(QStringLiteral("flattened")));
    const auto& top = image->rootLayers()->mergersArray();
    // The merged image stands in as the only layer when the file has no layer records.
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->name(), QStringLiteral("Background"));
    EXPECT_TRUE(top[0]->properties()->boolForKey(QStringLiteral("selected")));
    // Two opaque pixels, compared with no tolerance: (1, 3, 5) and (2, 4, 6).
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), composite(),
                                            {1, 3, 5, 255, 2, 4, 6, 255}, 2, 1, 0));
}

TEST_F(OVPhotoshopDocumentImportTest, ARefusedFileGivesTheReadersReason) {
    Error error;
    // A refusal gives no document, and the message is the reader's own, naming the bit depth.
    EXPECT_FALSE(OVPhotoshopDocumentImport::imageFromFile(psdtest::writeCase(QStringLiteral("depth-16")), &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("16 bits")));
}

}  // namespace
