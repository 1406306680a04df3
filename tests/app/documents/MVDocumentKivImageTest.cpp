/*
 * Takes documents with a layered image through saving, closing and reopening, and checks the
 * package on disk as well as the image that comes back. A package holds Data/data.json, one file
 * per layer under Layers named by the layer's identifier, and pictures under QuickLook. Tests
 * damage or remove single files between a save and a new open to show which losses a document
 * survives. All documents share the fixture's url_ and are added to documents_.
 */
#include "KivImageDocumentTest.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentKivImage.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVDocumentError.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "tests/engine/graph/GraphTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

namespace {

class MVDocumentKivImageTest : public documenttests::KivImageDocumentTest {};

TEST_F(MVDocumentKivImageTest, APaintingSavedClosedAndReopenedIsPixelExact) {
    const CGSize size = CGSizeMake(700, 300);
    const auto image = KivImage3::initWithSize(size);
    const auto below = KivLayer3::initWithImage(image);
    const auto above = KivLayer3::initWithImage(image);
    // Keeps the painted bytes as the reference for the comparison after reopening.
    const std::vector<uint8_t> painted = paint(*above, size);
    above->setNameQuiet("Ink");
    image->rootLayers()->attachMerger(below, 0);
    image->rootLayers()->attachMerger(above, 1);

    // Noted before saving, because the reopened document must take its own identifier from the
    // root layers stored in the file.
    const QString rootIdentifier = image->rootLayers()->identifier();
    auto document = MVDocument::initWithFileURL(url_, MVDocumentKivImage::initWithKivImage(image));
    documents_.push_back(document);
    ASSERT_TRUE(wait([&](Document::Completion c) { document->saveToURL(url_, Document::SaveForCreating, std::move(c)); }));
    EXPECT_TRUE(QFile::exists(url_.toLocalFile() + "/Layers/" + above->identifier() + ".bmp.lz4"));
    // The preview has the full size of the image here, 700 x 300.
    EXPECT_EQ(QImage(url_.toLocalFile() + "/QuickLook/Preview.png").size(), QSize(700, 300));
    EXPECT_TRUE(wait([&](Document::Completion c) { document->closeWithCompletionHandler(std::move(c)); }));

    // A new document object reads the package, so what follows comes from the disk and not from
    // the image painted above.
    const auto reopened = opened();
    EXPECT_FALSE(reopened->lastReadError());
    const auto back = kivImage(reopened);
    ASSERT_TRUE(back);
    EXPECT_EQ(reopened->identifier(), rootIdentifier);
    ASSERT_EQ(back->rootLayers()->numberOfMergers(), 2u);
    // Index 1 is the layer attached last, so finding "Ink" there also shows that the order was
    // kept.
    const auto layer = std::dynamic_pointer_cast<KivLayer3>(back->rootLayers()->mergerAtIndex(1));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->name(), "Ink");
    EXPECT_EQ(pixels(*layer), painted);
}

TEST_F(MVDocumentKivImageTest, ACorruptedDescriptionDoesNotOpenAndAMissingLayerDoes) {
    const auto image = KivImage3::initWithSize(CGSizeMake(64, 64));
    const auto layer = KivLayer3::initWithImage(image);
    image->rootLayers()->attachMerger(layer, 0);
    auto document = MVDocument::initWithFileURL(url_, MVDocumentKivImage::initWithKivImage(image));
    documents_.push_back(document);
    ASSERT_TRUE(wait([&](Document::Completion c) { document->saveToURL(url_, Document::SaveForCreating, std::move(c)); }));

    // Only the layer's pixels go; the description still lists the layer. The document therefore
    // opens with an image and reports the loss through lastReadError.
    ASSERT_TRUE(QFile::remove(url_.toLocalFile() + "/Layers/" + layer->identifier() + ".bmp.lz4"));
    const auto missing = opened();
    ASSERT_TRUE(missing->hasImage());
    EXPECT_EQ(missing->lastReadError().code(), MVDocumentErrorMissingLayerFile);

    QFile data(url_.toLocalFile() + "/Data/data.json");
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    // Well-formed JSON with a width of 0: the refusal comes from the values, not from the parser.
    // Without a usable size there is no image to fall back on, so the open itself fails.
    data.write(R"({"width": 0, "height": 64, "layers": {}})");
    data.close();
    auto corrupted = MVDocument::initWithFileURL(url_);
    documents_.push_back(corrupted);
    EXPECT_FALSE(wait([&](Document::Completion c) { corrupted->openWithCompletionHandler(std::move(c)); }));
    EXPECT_FALSE(corrupted->hasImage());
}

TEST_F(MVDocumentKivImageTest, ADamagedLayerFileOpensEmptyWithTheDamageReportedAndIsKeptUntilPaintedOn) {
    using documenttests::Damage;
    const CGSize size = CGSizeMake(96, 64);
    const auto image = KivImage3::initWithSize(size);
    const auto layer = KivLayer3::initWithImage(image);
    paint(*layer, size);
    image->rootLayers()->attachMerger(layer, 0);
    auto document = MVDocument::initWithFileURL(url_, MVDocumentKivImage::initWithKivImage(image));
    documents_.push_back(document);
    ASSERT_TRUE(wait([&](Document::Completion c) { document->saveToURL(url_, Document::SaveForCreating, std::move(c)); }));
    const QString path = url_.toLocalFile() + "/Layers/" + layer->identifier() + ".bmp.lz4";
    // The bytes of the good file are the starting point for each kind of damage, since every pass
    // through the loop ends by writing the file anew.
    const QByteArray intact = documenttests::fileBytes(path);

    for (const Damage damage : {Damage::CutFrame, Damage::NotAFrame, Damage::ShortBitmap}) {
        SCOPED_TRACE(static_cast<int>(damage));
        const QByteArray file = documenttests::damagedLayerFile(intact, damage);
        ASSERT_FALSE(file.isEmpty());
        ASSERT_TRUE(documenttests::writeFileBytes(path, file));

        const auto reopened = opened();
        ASSERT_TRUE(reopened->hasImage());
        const Error& error = reopened->lastReadError();
        EXPECT_EQ(error.domain(), MVDocumentErrorDomain);
        EXPECT_EQ(error.code(), MVDocumentErrorMissingLayerFile);
        // Damage to a layer file has the same code as a missing file and counts as recoverable;
        // the underlying error is what tells the two apart.
        EXPECT_TRUE(MVDocument::isReadingErrorRecoverable(error));
        // What is wrong with the file lies beneath, not a file that is not there.
        ASSERT_TRUE(error.underlyingError());
        EXPECT_NE(error.underlyingError()->domain(), MVDocumentErrorDomain);
        EXPECT_FALSE(error.underlyingError()->userInfo().value(Error::LocalizedDescriptionKey).toString().isEmpty());
        const auto back = std::dynamic_pointer_cast<KivLayer3>(kivImage(reopened)->rootLayers()->mergerAtIndex(0));
        ASSERT_TRUE(back);
        // A null rectangle means the layer has no content: it is kept in its place, but empty.
        EXPECT_TRUE(CGRectIsNull(back->contentBoundsInDocumentSpace()));

        // Saved untouched, the damaged file stays as it was: nothing is lost
        // that a repair could still recover.
        ASSERT_TRUE(wait([&](Document::Completion c) {
            reopened->saveToURL(url_, Document::SaveForOverwriting, std::move(c));
        }));
        EXPECT_EQ(documenttests::fileBytes(path), file);

        // Painted on, the layer is the user's new work and is written anew.
        paint(*back, size);
        back->changed();
        ASSERT_TRUE(wait([&](Document::Completion c) {
            reopened->saveToURL(url_, Document::SaveForOverwriting, std::move(c));
        }));
        const QByteArray written = documenttests::fileBytes(path);
        EXPECT_NE(written, file);
        // Differing from the damaged bytes proves little by itself; the new file must also yield a
        // bitmap again.
        EXPECT_TRUE(bmpDataFromLayerFileData(written));
        // Closed before the next pass, which puts another damaged file at the same place.
        EXPECT_TRUE(wait([&](Document::Completion c) { reopened->closeWithCompletionHandler(std::move(c)); }));
    }
}

}  // namespace

// Each row prepares a new document from a preset and looks at the composite. No choice gives the
// same result as 1, an opaque white layer; 4 gives one empty layer, 5 an extra layer over white,
// and the unknown 9 no layer at all.
TEST_F(MVDocumentKivImageTest, AnUntitledDocumentStartsWithTheChosenBackgroundAndNothingToUndo) {
    struct Case {
        QVariant background;  // invalid: no choice in the preset
        std::size_t layers;
        int grey;   // the composite's first pixel
        int alpha;
    };
    const Case cases[] = {
        {QVariant(), 1, 255, 255}, {1, 1, 255, 255}, {2, 1, 0, 255}, {3, 1, 128, 255},
        {4, 1, 0, 0},              {5, 2, 255, 255}, {9, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background.toString().toStdString());
        const auto document = MVDocument::initWithFileURL(url_);
        documents_.push_back(document);
        QVariantMap preset{{MVDocumentControllerInterface::PresetWidthKey, 8},
                           {MVDocumentControllerInterface::PresetHeightKey, 6}};
        // The key is left out altogether when there is no choice, which is a different case from a
        // key with an unknown number.
        if (c.background.isValid()) preset.insert(MVDocument::PresetBackgroundKey, c.background);
        ASSERT_TRUE(document->prepareUntitledDocument(preset));
        const auto image = kivImage(document);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->allLayers().size(), c.layers);
        // Setting up the background must not leave a step behind that the user could undo.
        EXPECT_FALSE(image->undoManager()->canUndo());
        const QColor first = image->exportOSImage().pixelColor(0, 0);
        EXPECT_EQ(first.alpha(), c.alpha);
        // A fully transparent pixel has no colour worth comparing.
        if (c.alpha > 0) {
            EXPECT_NEAR(first.red(), c.grey, 1);
        }
    }
}

// The first file of a new document is written without drawing the image: no
// preview, and a thumbnail of the background's colour (which the browser shows
// for a document never painted), as the image itself composites.
TEST_F(MVDocumentKivImageTest, AnUntitledDocumentsFirstFileHasAPlainThumbnailAndTheNextSaveWritesThePreview) {
    // No background is given, so the default white applies, and the composite of the reopened file
    // is checked for it below.
    const auto document = MVDocument::initWithFileURL(url_);
    documents_.push_back(document);
    ASSERT_TRUE(document->prepareUntitledDocument({{MVDocumentControllerInterface::PresetWidthKey, 40},
                                                   {MVDocumentControllerInterface::PresetHeightKey, 30}}));
    ASSERT_TRUE(wait([&](Document::Completion c) { document->saveToURL(url_, Document::SaveForCreating, std::move(c)); }));
    const QString package = url_.toLocalFile();
    EXPECT_FALSE(QFile::exists(package + "/QuickLook/Preview.png"));
    // The file is whole without it.
    const auto first = opened();
    EXPECT_FALSE(first->lastReadError());
    ASSERT_TRUE(kivImage(first));
    const QImage composite = kivImage(first)->exportOSImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(composite.pixelColor(20, 15), QColor(Qt::white));
    // Brought to the same format as the composite, so that the colours can be compared exactly.
    const QImage plain = QImage(package + "/QuickLook/Thumbnail.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(plain.size(), QSize(40, 30));
    // Two opposite corners and the middle of the 40 x 30 picture stand for a single colour
    // throughout.
    for (const QPoint at : {QPoint(0, 0), QPoint(20, 15), QPoint(39, 29)})
        EXPECT_EQ(plain.pixelColor(at), composite.pixelColor(at));

    // The same document is saved again with no change in between, so the preview does not depend
    // on an edit.
    ASSERT_TRUE(wait([&](Document::Completion c) { document->saveToURL(url_, Document::SaveForOverwriting, std::move(c)); }));
    const QImage preview(package + "/QuickLook/Preview.png");
    EXPECT_EQ(preview.size(), QSize(40, 30));
    EXPECT_TRUE(QFile::exists(package + "/QuickLook/Thumbnail.png"));
}
