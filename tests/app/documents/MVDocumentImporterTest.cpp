/*
 * Runs the document importer on real files and checks the document, the error chain and what is
 * left on disk. Most source files are made on the spot with ImageMagick, which also serves as the
 * independent decoder for pixel comparisons; some are then altered byte by byte. The fixture
 * lowers or restores the size limits, and its import and read helpers turn the importer's
 * callbacks into plain return values. A result can hold both a picture and an error, because
 * scaling down is reported as a notice in the error.
 */
#include "DocumentTestSupport.h"
#include "OpenerTestSupport.h"
#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentImporter.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/CocoaErrors.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVDocumentError.h"
#include "foundation/NSErrorMVError.h"
#include "tests/support/ImageComparison.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <gmock/gmock.h>

#include <optional>
#include <utility>

namespace {

using documenttests::fileBytes;
using documenttests::writeFileBytes;
using openertests::convert;
using openertests::decodedByImageMagick;

// The codes of an error's chain, outermost first.
std::vector<qint64> chainCodes(const Error& error) {
    // A false error gives an empty list, so comparing with a list of codes also checks that
    // nothing else is in the chain.
    std::vector<qint64> codes;
    for (const Error* e = error ? &error : nullptr; e; e = e->underlyingError().get()) codes.push_back(e->code());
    return codes;
}

uint32_t crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        // One step per bit: the mask 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header announces the size while its data stays that of the original.
QByteArray pngAnnouncing(QByteArray png, quint32 width, quint32 height) {
    // After the 8-byte signature and the 4-byte chunk length, the chunk type is at offset 12, the
    // width at 16 and the height at 20. The png is taken by value, so the caller's bytes stay as
    // they are.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The checksum covers the 4 type bytes and the 13 header bytes, 17 from offset 12, and is
    // stored right after them at 29. It has to be computed after both sizes are written, or a
    // decoder would reject the header as damaged before looking at the size.
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// The JPEG with an Exif block saying how it is to be turned (orientation 1 to 8).
QByteArray jpegWithOrientation(const QByteArray& jpeg, quint16 orientation) {
    // The length is given because the literal is full of zero bytes and would otherwise end at the
    // first. "MM" declares big-endian numbers, followed by a directory with one entry, the
    // orientation tag 0x0112 as a single 16-bit value.
    QByteArray exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 32);
    // The value field starts at 24: 6 bytes of "Exif" prefix, 8 of TIFF header, 2 of entry count,
    // then 8 of tag, type and count. A 16-bit value fills its first two bytes.
    qToBigEndian(orientation, exif.data() + 24);
    QByteArray segment("\xFF\xE1\0\0", 4);
    // A JPEG segment length counts its own two bytes but not the marker, so 32 bytes of Exif give
    // 34.
    qToBigEndian(static_cast<quint16>(exif.size() + 2), segment.data() + 2);
    // The first two bytes are the start-of-image marker, which has to stay in front; the new
    // segment goes directly behind it.
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

class MVDocumentImporterTest : public openertests::ImportTest {
protected:
    // The limits live in the shared storage manager and some tests lower them, so each test starts
    // again from 44 megapixels and 14000 a side.
    void SetUp() override {
        ImportTest::SetUp();
        setLimits(44000000, 14000);
    }
    static void setLimits(uint64_t pixels, uint64_t side) {
        KivStorageManager::sharedInstance().setMaxImagePixels(pixels);
        KivStorageManager::sharedInstance().setMaxImageSize(side);
    }
    QString path(const QString& name) const { return files_.filePath(name); }

    struct Result {
        bool completed = false;
        std::shared_ptr<MVDocument> document;
        Error error;
    };
    // Imports a file and returns what the completion delivered. The callback writes into a local
    // through a reference, so it has to arrive during settle(); the completed flag tells a
    // callback with no document and no error from one that never came.
    Result import(const QString& file) {
        Result result;
        MVDocumentImporter::sharedDocumentImporter()->importDocument(
            QUrl::fromLocalFile(file), [&result](std::shared_ptr<MVDocument> document, const Error& error) {
                result = {true, std::move(document), error};
            });
        settle();
        EXPECT_TRUE(result.completed);
        return result;
    }
    // Reads just the picture, without making a document. The optional stays empty if the callback
    // never comes, which fails the check; the caller then gets a null image and no error.
    std::pair<QImage, Error> read(const QString& file) {
        std::optional<std::pair<QImage, Error>> result;
        MVDocumentImporter::sharedDocumentImporter()->readImageFromURL(
            QUrl::fromLocalFile(file), [&result](const QImage& image, const Error& error) { result = {image, error}; });
        settle();
        EXPECT_TRUE(result.has_value());
        return result.value_or(std::pair<QImage, Error>());
    }
    static QImage composite(const std::shared_ptr<MVDocument>& document) {
        return document->image()->kivImage()->exportOSImage().convertToFormat(QImage::Format_RGBA8888);
    }
    // Sizes are compared first because the pixel comparison takes one width and height for both
    // images. The tolerance is passed on to it, with 0 asking for equal pixels.
    static ::testing::AssertionResult picturesNear(const QImage& actual, const QImage& expected, int tolerance) {
        if (actual.size() != expected.size())
            return ::testing::AssertionFailure() << "sizes differ: " << actual.width() << "x" << actual.height()
                                                 << " against " << expected.width() << "x" << expected.height();
        // Rows are copied one by one at width * 4 bytes, so both images need four bytes per pixel
        // in the same channel order.
        const auto bytes = [](const QImage& image) {
            std::vector<uint8_t> packed;
            for (int y = 0; y < image.height(); ++y)
                packed.insert(packed.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 4);
            return packed;
        };
        return testsupport::rgbaImagesNear(testsupport::nextPictureName(), bytes(actual), bytes(expected),
                                           actual.width(), actual.height(), tolerance);
    }
};

TEST(MVDocumentImporterFitting, PicturesOverTheLimitsAreScaledByTheSmallerScale) {
    struct Case {
        QSize size;
        // Empty when the picture already fits and needs no scaling.
        std::optional<QSize> fitted;
    };
    // The pixel scale is the square root of the limit over the pixel count, the side scale is the
    // limit over the longer side. For 16000 x 4000 that is sqrt(44 / 64) = 0.829 against 14000 /
    // 16000 = 0.875, so 0.829 wins. 14000 x 3142 is 43,988,000 pixels and passes unchanged.
    const Case cases[] = {
        {{20000, 10000}, QSize(9380, 4690)},  // over the pixel limit: sqrt(0.22), rounded down
        {{15000, 1000}, QSize(14000, 933)},   // only too long: the long side becomes the limit, rounded
        {{16000, 4000}, QSize(13266, 3316)},  // both: the pixel scale is the smaller one
        {{8000, 6000}, QSize(7659, 5744)},
        {{1000, 15000}, QSize(933, 14000)},
        {{6000, 4000}, std::nullopt},
        {{14000, 3142}, std::nullopt},         // at both limits
        {{100000, 1}, QSize(14000, 1)},        // a sliver keeps one pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        EXPECT_EQ(MVDocumentImporter::fittedPixelSize(c.size, 44000000, 14000), c.fitted);
    }
}

TEST_F(MVDocumentImporterTest, ImageFilesOverTheLimitsAreReadScaledDownWithTheNotice) {
    struct Case {
        QSize size;
        QSize fitted;
    };
    const Case cases[] = {{{15000, 1000}, {14000, 933}}, {{16000, 4000}, {13266, 3316}}, {{8000, 6000}, {7659, 5744}}};
    for (const Case& c : cases) {
        const QString size = QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height());
        SCOPED_TRACE(size.toStdString());
        const QString file = path(size + ".jpg");
        ASSERT_TRUE(convert({"-size", size, "xc:#336699", file}));
        const auto [image, error] = read(file);
        EXPECT_EQ(image.size(), c.fitted);
        // The picture arrives together with an error, so a caller can't take a set error as a
        // failed read.
        EXPECT_EQ(chainCodes(error), std::vector<qint64>{MVDocumentErrorImageRescaled});
        const QString fitted = QStringLiteral("%1x%2").arg(c.fitted.width()).arg(c.fitted.height());
        EXPECT_EQ(localizedFormattedMessage(error),
                  QStringLiteral("Size of the loaded image (%1) was bigger than max Morvessan Pro canvas size for your "
                                 "device, so it was scaled to: %2")
                      .arg(size, fitted));
    }
}

TEST_F(MVDocumentImporterTest, AScaledDownImageStillGivesADocumentWithTheNotice) {
    // 20000 x 10000 at a tenth of the sides, with limits a hundredth of the
    // area and a tenth of the side (ImageMagick here makes no side over 16000).
    setLimits(440000, 1400);
    ASSERT_TRUE(convert({"-size", "2000x1000", "gradient:red-blue", path("Wide.png")}));
    const Result result = import(path("Wide.png"));
    ASSERT_TRUE(result.document);
    EXPECT_EQ(result.document->image()->size(), CGSizeMake(938, 469));
    EXPECT_EQ(chainCodes(result.error), std::vector<qint64>{MVDocumentErrorImageRescaled});
    EXPECT_THAT(localizedFormattedMessage(result.error).toStdString(),
                ::testing::HasSubstr("(2000x1000) was bigger than max Morvessan Pro canvas size for your device, so it "
                                     "was scaled to: 938x469"));
    // The document takes the picture's base name with the document extension.
    EXPECT_EQ(result.document->fileURL().fileName(), "Wide.morvessan");
    EXPECT_EQ(documents_->activeMVDocument(), result.document);
}

TEST_F(MVDocumentImporterTest, BadFilesFailWithAClearErrorAndStayUntouched) {
    ASSERT_TRUE(convert({"-size", "64x64", "-seed", "3", "plasma:fractal", path("whole.png")}));
    const QByteArray png = fileBytes(path("whole.png"));
    // Makes sure the header fields that pngAnnouncing overwrites, up to byte 33, are really there.
    ASSERT_GT(png.size(), 100);
    struct Case {
        QString name;
        std::optional<QByteArray> bytes;  // none: no such file
        std::vector<qint64> codes;
    };
    // Unreadable files give a general import error with the cause beneath it. The picture
    // announced as 100000 x 100000 is the exception: it is refused outright, with a single code
    // and no scaling down.
    const Case cases[] = {
        {"notes.jpg", QByteArray("These are notes, not a picture.\n"),
         {MVDocumentErrorCouldNotImportFile, NSFileReadCorruptFileError}},
        {"cut.png", png.left(png.size() / 2), {MVDocumentErrorCouldNotImportFile, NSFileReadCorruptFileError}},
        {"huge.png", pngAnnouncing(png, 100000, 100000), {MVDocumentErrorImageSizeExceedsLimit}},
        {"empty.png", QByteArray(), {MVDocumentErrorCouldNotImportFile, NSFileReadCorruptFileError}},
        {"missing.png", std::nullopt, {MVDocumentErrorCouldNotImportFile, NSFileReadNoSuchFileError}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        if (c.bytes) {
            ASSERT_TRUE(writeFileBytes(path(c.name), *c.bytes));
        }
        const Result result = import(path(c.name));
        EXPECT_FALSE(result.document);
        EXPECT_EQ(chainCodes(result.error), c.codes);
        EXPECT_TRUE(documents_->documents().empty());
        // For the missing file this also checks that the failed import did not create one.
        EXPECT_EQ(QFileInfo::exists(path(c.name)), c.bytes.has_value());
        if (c.bytes) {
            EXPECT_EQ(fileBytes(path(c.name)), *c.bytes);
        }
    }
    // The 44 in the message is the pixel limit from SetUp in megapixels.
    const Result huge = import(path("huge.png"));
    EXPECT_EQ(huge.error.localizedDescription(),
              "Sorry, the image size exceeds max canvas size for your device (44 megapixels)");
}

TEST_F(MVDocumentImporterTest, AJPEGTurnedByItsOrientationOpensUpright) {
    // Stored 40 x 20, red left and blue right; orientation 6 turns it a quarter clockwise.
    ASSERT_TRUE(convert({"-size", "20x20", "xc:red", "-size", "20x20", "xc:blue", "+append", "-quality", "95",
                         path("stored.jpg")}));
    ASSERT_TRUE(writeFileBytes(path("Turned.jpg"), jpegWithOrientation(fileBytes(path("stored.jpg")), 6)));
    const Result result = import(path("Turned.jpg"));
    ASSERT_TRUE(result.document);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.document->image()->size(), CGSizeMake(20, 40));
    const QImage expected = decodedByImageMagick(path("Turned.jpg"));
    ASSERT_EQ(expected.size(), QSize(20, 40));
    // 254 and not 255 because the JPEG was stored with loss. Without this check, a decoder that
    // ignored the orientation could agree with a wrong result.
    EXPECT_EQ(QColor(expected.pixel(10, 5)).red(), 254);  // the oracle turned it too: red on top
    // Two JPEG decoders may round differently, hence the small tolerance.
    EXPECT_TRUE(picturesNear(composite(result.document), expected, 3));
}

// Both formats are written at 8 bits a channel and read back without loss, so the comparison
// allows no difference at all. The fixed seed gives the same picture on each run.
TEST_F(MVDocumentImporterTest, PNGAndTIFFDocumentsHoldThePixelsImageMagickDecodes) {
    for (const char* name : {"Plasma.png", "Plasma.tif"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(convert({"-size", "64x48", "-seed", "7", "plasma:fractal", "-depth", "8", path(name)}));
        const Result result = import(path(name));
        ASSERT_TRUE(result.document);
        EXPECT_FALSE(result.error);
        EXPECT_TRUE(picturesNear(composite(result.document), decodedByImageMagick(path(name)), 0));
    }
}

// The order matters: the copy outside is made before an import removes the inbox file, and the
// link is imported while its target still exists, so that the target's survival means something.
TEST_F(MVDocumentImporterTest, OnlyCopiesInTheInboxAreDeleted) {
    const QDir inbox(KivDirectoryUtility::temporaryInboxDirectory().toLocalFile());
    ASSERT_TRUE(inbox.exists());
    ASSERT_TRUE(convert({"-size", "8x8", "xc:green", inbox.filePath("Sketch.png")}));
    ASSERT_TRUE(QFile::copy(inbox.filePath("Sketch.png"), path("Sketch.png")));
    // A link in the inbox to the file outside is an inbox copy; the file it points to is not.
    ASSERT_TRUE(QFile::link(path("Sketch.png"), inbox.filePath("Linked.png")));

    EXPECT_TRUE(import(path("Sketch.png")).document);
    EXPECT_TRUE(QFileInfo::exists(path("Sketch.png")));
    EXPECT_TRUE(import(inbox.filePath("Linked.png")).document);
    // exists() follows a link and would report on the target; isSymLink() asks about the entry in
    // the inbox itself.
    EXPECT_FALSE(QFileInfo(inbox.filePath("Linked.png")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(path("Sketch.png")));
    EXPECT_TRUE(import(inbox.filePath("Sketch.png")).document);
    EXPECT_FALSE(QFileInfo::exists(inbox.filePath("Sketch.png")));
}

TEST_F(MVDocumentImporterTest, APSDFileOpensWithItsLayersAndADamagedOneIsRefusedWithTheReason) {
    // execute() returns the script's exit code, or a negative number if python3 can't be started,
    // so anything but 0 stops the test here.
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QDir(testsupport::sourceDir()).filePath("tests/formats/psd/psdwriter.py"),
                                 QStringLiteral("layered"), path("Layers.psd")}),
              0);
    const Result layered = import(path("Layers.psd"));
    ASSERT_TRUE(layered.document);
    EXPECT_FALSE(layered.error);
    EXPECT_EQ(layered.document->fileURL().fileName(), QStringLiteral("Layers.morvessan"));
    const auto image = layered.document->image()->kivImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(8, 6));
    // Only the top level is counted, so the group is one entry however many layers it holds.
    EXPECT_EQ(image->rootLayers()->numberOfMergers(), 2u);  // "Red" and "Group"

    // Just the signature and the version number, six bytes in all; the length is explicit because
    // one of them is zero.
    ASSERT_TRUE(writeFileBytes(path("Cut.psd"), QByteArray("8BPS\0\x01", 6)));
    const Result cut = import(path("Cut.psd"));
    EXPECT_FALSE(cut.document);
    ASSERT_EQ(chainCodes(cut.error).front(), MVDocumentErrorCouldNotImportFile);
    EXPECT_EQ(cut.error.underlyingError()->localizedDescription(), "The file is not a PSD file of version 1.");
    EXPECT_TRUE(QFileInfo::exists(path("Cut.psd")));
}

}  // namespace

namespace {

TEST_F(MVDocumentImporterTest, ADocumentFileIsCopiedUnderAUniqueNameAndTheCopyOpens) {
    // A zipped document outside the documents folder, and a document of its name inside.
    std::optional<std::shared_ptr<MVDocument>> made;
    documents_->openUntitledDocument({{"MVDocumentPresetWidth", 32}, {"MVDocumentPresetHeight", 24},
                                      {"MVDocumentPresetResolution", 72}},
                                     MVDocumentController::MVDocumentCompletion(
                                         [&](std::shared_ptr<MVDocument> d) { made = d; }));
    settle();
    ASSERT_TRUE(made && *made);
    const QUrl zipped = QUrl::fromLocalFile(path("Shared.morvessan"));
    std::optional<bool> zippedOK;
    documents_->zipDocument((*made)->fileURL(), zipped, [&](bool success) { zippedOK = success; });
    settle();
    ASSERT_TRUE(zippedOK.value_or(false));
    // Occupies the name in the documents folder, so the import has to choose another one for its
    // copy.
    ASSERT_TRUE(QFile::copy(zipped.toLocalFile(), root_.filePath("documents/Shared.morvessan")));
    const QByteArray bytes = fileBytes(zipped.toLocalFile());

    const Result result = import(zipped.toLocalFile());
    ASSERT_TRUE(result.document);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.document->image()->size(), CGSizeMake(32, 24));
    EXPECT_EQ(QFileInfo(result.document->fileURL().toLocalFile()).absolutePath(),
              QFileInfo(root_.filePath("documents")).absoluteFilePath());
    EXPECT_NE(result.document->fileURL().fileName(), "Shared.morvessan");
    EXPECT_EQ(documents_->activeMVDocument(), result.document);
    // The import works on its copy; the file it was given keeps its bytes.
    EXPECT_EQ(fileBytes(zipped.toLocalFile()), bytes);
}

}  // namespace

namespace {

TEST_F(MVDocumentImporterTest, AnImageInMemoryIsFittedWithTheNoticeOverWhatWasThere) {
    setLimits(4400, 1000);
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(QColor(40, 120, 200));
    // The error goes in already set: the notice has to be put on top of it and keep it as the
    // underlying error, which gives the chain of two codes below.
    Error error = Error::errorWithDomain("Earlier", 7, "earlier");
    const QImage fitted = MVDocumentImporter::processImageBeforeUse(picture, &error);
    // 4400 / 20000 is 0.22, a scale of 0.469; 93.8 and 46.9 are rounded down.
    EXPECT_EQ(fitted.size(), QSize(93, 46));
    EXPECT_EQ(chainCodes(error), (std::vector<qint64>{MVDocumentErrorImageRescaled, 7}));
    EXPECT_EQ(fitted.pixelColor(46, 23), QColor(40, 120, 200));
    // Within the limits the picture itself comes back, and the error is left alone.
    Error untouched;
    // 93 x 46 is 4278 pixels, under the 4400 allowed, so a second pass changes nothing. Equality
    // here compares the pixels.
    EXPECT_EQ(MVDocumentImporter::processImageBeforeUse(fitted, &untouched), fitted);
    EXPECT_FALSE(untouched);
}

}  // namespace

namespace {

TEST_F(MVDocumentImporterTest, OnlyAMissingFileAskedAboutWithAnAlertShowsOne) {
    // One byte that is no picture is enough: the question is whether the file is there, not
    // whether it can be decoded.
    ASSERT_TRUE(writeFileBytes(path("Here.png"), QByteArray("x")));
    struct Case {
        QUrl url;
        bool alert;
        bool importable;
    };
    const Case cases[] = {{QUrl(), false, false},
                          {QUrl::fromLocalFile(path("Gone.png")), false, false},
                          {QUrl::fromLocalFile(path("Here.png")), true, true},
                          {QUrl::fromLocalFile(path("Gone.png")), true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        EXPECT_EQ(MVDocumentImporter::canImportFileFromURL(c.url, c.alert), c.importable);
        settle();
    }
    // Checked once after all four calls, so the single entry also proves that the other three
    // stayed silent.
    EXPECT_EQ(alertTexts(), (std::vector<std::pair<QString, QString>>{
                                {"File cannot be downloaded", "Please try again later"}}));
}

}  // namespace
