/*
 * Saves documents as packages and opens them again, checking that the layer tree, properties,
 * guides, selection and pixels survive and that damaged input is refused or repaired. A document
 * travels in two halves: dictionaryValue() gives the description, which the tests keep in memory,
 * while writeToURL() or writeToFileWrapper() puts each layer's pixels in a file named by its
 * identifier. KivImage3::initWithDictionary() joins the halves again, so the description handed in
 * must match the package. The fixtures build on one another: the first supplies painted layers and
 * paths, the second starts from a valid package that its tests then spoil. Two small fixtures at
 * the end check scaled and exported images without touching the disk.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivDisplay.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivMergerClass.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/MVDocumentError.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "platform/FileWrapper.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <functional>
#include <limits>

namespace {

// Passing the description through JSON text gives the reader the value types a stored file would
// give, not the ones the writer happened to use. A value JSON cannot hold changes on the way: NaN,
// for instance, comes back as null.
QVariantMap viaJSON(const QVariantMap& dictionary) {
    return QJsonDocument::fromJson(QJsonDocument::fromVariant(dictionary).toJson()).toVariant().toMap();
}

// A file that cannot be opened gives the same empty array as an empty file, so two missing files
// compare equal. Compare against contents known not to be empty.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing truncates, so the old contents are replaced whole. The file closes when the
// function returns, so a reader that opens it next finds the bytes on disk.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class KivImage3PackageTest : public DocumentGraphTest {
protected:
    // The literal 600 by 400 rectangles and the guide limit in the tests below depend on this
    // size; change them together.
    KivImage3PackageTest() : DocumentGraphTest(CGSizeMake(600, 400)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        folder = QDir(testsupport::makeTemporaryDirectory());
    }
    void TearDown() override {
        // These are the documents the tests read back, which are separate from the fixture's own
        // image. There is no null check: initWithDictionary must return an object even for a
        // description it refuses, and the tests that expect a refusal rely on that too.
        for (const auto& other : opened) other->cleanup();
        opened.clear();
        DocumentGraphTest::TearDown();
    }

    // Only builds the address; nothing is created on disk until a test writes there.
    QUrl package(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name + ".morvessan")); }
    // Layer files and the selection's file follow the same naming and differ only in the folder,
    // so pass "Selection" for the latter.
    QString layerPath(const QUrl& package, const QString& identifier, const QString& folderName = "Layers") const {
        return QDir(package.toLocalFile()).filePath(folderName + "/" + identifier + ".bmp.lz4");
    }

    // Pixels of a rectangle that differ everywhere: no alpha is 0, so the
    // layer's content covers its whole rectangle.
    static std::vector<uint8_t> pattern(int width, int height, int components, uint32_t seed) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * components);
        uint32_t state = seed;
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Unsigned arithmetic wraps, which the generator needs, and the same seed gives the
            // same bytes on every run. The top byte is taken because the low bits of such a
            // generator repeat after short periods. Layers get different seeds so that swapped
            // pixels show up in a comparison.
            state = state * 1664525u + 1013904223u;
            pixels[i] = static_cast<uint8_t>(state >> 24);
            // Maps the byte onto 1 to 255: 0 becomes 1, 254 becomes 255, and 255 wraps to 1. An
            // alpha of 0 would let the content bounds shrink below the rectangle.
            if (components == 4 && i % 4 == 3) pixels[i] = static_cast<uint8_t>(1 + (state >> 24) % 255);
        }
        return pixels;
    }

    // Rectangle, offset, format and clear colour are set before level 1 is prepared, and the
    // pixels go in last. Only level 1 is filled here.
    std::shared_ptr<KivMipmapBuffer> bufferWithPattern(CGRect rect, int64_t format, uint32_t seed) {
        auto buffer = KivMipmapBuffer::createMipmapBuffer();
        buffer->setRectInDocumentSpace(rect);
        buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(rect.origin);
        buffer->setFormat(format);
        buffer->setColorForCreatedStorages(Color::clearColor());
        buffer->prepareMipmapsFromLevel(1, 1);
        const auto level = buffer->bufferInLevel(1);
        level->updateTileDataIfNecessary();
        // Any format other than RGBA8 is taken to have one byte per pixel, so a new format with
        // another size needs its own case here.
        const int components = format == KivPixelFormat::RGBA8 ? 4 : 1;
        const auto w = static_cast<int>(rect.size.width);
        const auto h = static_cast<int>(rect.size.height);
        const std::vector<uint8_t> pixels = pattern(w, h, components, seed);
        // The rows are packed without padding: a 600 pixel wide RGBA8 layer has 600 * 4 = 2400
        // bytes per row, a one-component one 600. The source bytes live in a local vector that is
        // gone once this function returns.
        level->loadRawBytes(pixels.data(), format, rect.size, int64_t(w) * components, components, rect.origin);
        return buffer;
    }

    // The layer belongs to the image but is not in its tree yet; the caller attaches it where the
    // test needs it.
    std::shared_ptr<KivLayer3> paintedLayer(const QString& name, CGRect rect, uint32_t seed) {
        auto layer = KivLayer3::initWithImage(image, bufferWithPattern(rect, KivPixelFormat::RGBA8, seed));
        layer->setNameQuiet(name);
        return layer;
    }

    // A painted layer over the document, put on top.
    std::shared_ptr<KivLayer3> attachedLayer(const QString& name, uint32_t seed) {
        auto layer = paintedLayer(name, CGRectMake(0, 0, 600, 400), seed);
        // Inserting at the current count appends, so the first layer attached has index 0 and the
        // second index 1. Tests use those indexes to find the layers again after reading.
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        return layer;
    }

    // Reads the package back as a new document.
    std::shared_ptr<KivImage3> reopen(const QVariantMap& dictionary, const QUrl& url, Error* error) {
        // There are two ways to report trouble. The error argument is set when the description is
        // refused and the document has no root; the document's own error() tells of layer files
        // that could not be read while the document still opened.
        auto read = KivImage3::initWithDictionary(viaJSON(dictionary), url, error);
        opened.push_back(read);
        return read;
    }

    // The layer's pixels over the document, read through a RAM copy.
    static std::vector<uint8_t> documentPixels(KivLoadContentMerger& layer, CGSize size) {
        // The rectangle is the document's, so parts of a layer lying outside it are not compared
        // through this helper. The pixels are copied into the vector before the RAM copy is
        // cleaned up.
        const auto copy = layer.getContentRAMStorageInRect(CGRectMake(0, 0, size.width, size.height));
        std::vector<uint8_t> pixels = pixelsOf(*copy);
        copy->cleanup();
        return pixels;
    }
    // The whole rectangle's bitmap.
    static QByteArray wholeBitmap(KivLoadContentMerger& layer) { return layer.contentBuffer()->bufferInLevel(1)->BMPData(); }

    QDir folder;
    // Every document a test reads must be added here, or TearDown will not clean it up. reopen()
    // does so itself; tests calling initWithDictionary directly add theirs by hand.
    std::vector<std::shared_ptr<KivImage3>> opened;
};

// --- Writing and reading back ---------------------------------------------------------------

TEST_F(KivImage3PackageTest, ADocumentWrittenAndReadBackKeepsItsTreePropertiesAndPixels) {
    // The tree is a background at the bottom and above it a group holding sketch, mask and hidden.
    // Each carries a different setting, so that a value lost or given to the wrong layer is
    // noticed.
    const auto root = image->rootLayers();
    const auto background = paintedLayer("Background", CGRectMake(0, 0, 600, 400), 1);
    // A layer reaching past the document on the left and the top.
    const auto sketch = paintedLayer("Sketch", CGRectMake(-12, -7, 640, 420), 2);
    sketch->properties()->setFloat(0.5f, "opacity");
    sketch->setBlendingQuiet(3);
    sketch->lockTransparency();
    sketch->lockPosition();
    const auto mask = paintedLayer("Mask", CGRectMake(0, 0, 600, 400), 3);
    mask->properties()->setFloat(2, "masking");
    const auto hidden = paintedLayer("", CGRectMake(0, 0, 600, 400), 4);
    hidden->setNameQuiet(QString());
    hidden->properties()->setBool(false, "enabled");
    const auto group = KivLayersGroup::initWithImage(image);
    group->setNameQuiet("Ink");
    group->expand();
    root->attachMerger(background, 0);
    root->attachMerger(group, 1);
    group->attachMerger(sketch, 0);
    group->attachMerger(mask, 1);
    group->attachMerger(hidden, 2);
    sketch->select();
    image->properties()->setFloat(144, "resolution");
    image->properties()->setFloat(32, "gridSpacing");

    auto selection = std::make_shared<KivSelectable>();
    selection->initWithContentMipmapBuffer(image,
                                           bufferWithPattern(CGRectMake(0, 0, 600, 400), KivPixelFormat::OneComponent8, 5));
    // The selection being replaced is cleaned up first, while the image still refers to it.
    image->selectable()->cleanup();
    image->setSelectable(selection);
    // The selection's file is expected further down, and a document with nothing selected writes
    // no Selection folder, so the test stops here if the selection did not take.
    ASSERT_TRUE(image->hasSelection());

    const QUrl url = package("Round");
    const QVariantMap description = image->dictionaryValue();
    Error writeError;
    ASSERT_TRUE(image->writeToURL(url, &writeError)) << writeError.localizedDescription().toStdString();
    EXPECT_TRUE(QFileInfo::exists(layerPath(url, selection->identifier(), "Selection")));
    EXPECT_FALSE(QFileInfo::exists(layerPath(url, group->identifier())));  // groups have no pixels

    Error error;
    // Both errors are checked because each covers a different half: error for the description,
    // read->error() for the pixel files.
    const auto read = reopen(description, url, &error);
    EXPECT_FALSE(error);
    EXPECT_FALSE(read->error());
    ASSERT_TRUE(read->rootLayers());
    EXPECT_EQ(read->rootLayers()->identifier(), root->identifier());
    EXPECT_EQ(read->properties()->floatForKey("resolution"), 144);
    EXPECT_EQ(read->properties()->integerForKey("gridSpacing"), 32);

    const auto written = root->allDescendants();
    const auto back = read->rootLayers()->allDescendants();
    // Stops the test on a mismatch, since the loop indexes both lists with the same counter.
    ASSERT_EQ(back.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i]->name().toStdString());
        EXPECT_EQ(back[i]->type(), written[i]->type());
        EXPECT_EQ(back[i]->identifier(), written[i]->identifier());
        EXPECT_EQ(back[i]->name(), written[i]->name());
        EXPECT_EQ(back[i]->properties()->dictionaryValue(), written[i]->properties()->dictionaryValue());
        EXPECT_EQ(back[i]->effects()->dictionaryValue(), written[i]->effects()->dictionaryValue());
        EXPECT_EQ(back[i]->groupMerger()->identifier(), written[i]->groupMerger()->identifier());
        EXPECT_FALSE(back[i]->changedSinceLastWrite());
        const auto before = std::dynamic_pointer_cast<KivLoadContentMerger>(written[i]);
        // The cast gives null for mergers that hold no pixels, such as the group; for them the
        // comparison ends with the tree and properties above.
        if (!before) continue;
        const auto after = std::dynamic_pointer_cast<KivLoadContentMerger>(back[i]);
        ASSERT_TRUE(after);
        EXPECT_TRUE(CGRectEqualToRect(after->rectInDocumentSpace(), before->rectInDocumentSpace()));
        EXPECT_EQ(documentPixels(*after, image->size()), documentPixels(*before, image->size()));
        // The document's pixels alone would miss what lies outside it. Sketch spans x from -12 to
        // 628 and y from -7 to 413, so 12 columns on the left, 28 on the right, 7 rows above and
        // 13 below are compared only here.
        EXPECT_EQ(wholeBitmap(*after), wholeBitmap(*before));
    }
    EXPECT_EQ(back[3]->name(), "layer");  // written without a name, it took its type
    // Index 1 is sketch and index 3 is hidden, so the list does not place the group between the
    // background and the group's own children.
    EXPECT_TRUE(back[1]->isSelected());
    EXPECT_EQ(back[1]->blending(), 3);

    const auto mask2 = std::dynamic_pointer_cast<KivLoadContentMerger>(read->selectable());
    ASSERT_TRUE(mask2);
    EXPECT_EQ(mask2->identifier(), selection->identifier());
    // The selection must come back with one component per pixel; read as RGBA8 it would no longer
    // be the same kind of mask.
    EXPECT_EQ(mask2->contentBuffer()->format(), KivPixelFormat::OneComponent8);
    EXPECT_EQ(documentPixels(*mask2, image->size()), documentPixels(*selection, image->size()));
}

TEST_F(KivImage3PackageTest, TheSamePackageOpensFromAFileWrapper) {
    const auto layer = attachedLayer("Only", 7);
    auto wrapper = FileWrapper::initDirectoryWithFileWrappers();
    image->writeToFileWrapper(wrapper);
    // Writing to a wrapper clears the changed state at once. Writing to a URL does not: there the
    // layers stay changed until writtenLayerFilesDidBecomeSaved() is called.
    EXPECT_FALSE(layer->changedSinceLastWrite());
    EXPECT_EQ(wrapper->fileWrappers().count("Selection"), 0u);  // nothing selected, no folder

    Error error;
    const auto read = KivImage3::initWithDictionary(viaJSON(image->dictionaryValue()), wrapper, &error);
    // reopen() takes only URLs, so this document is registered for cleanup by hand.
    opened.push_back(read);
    EXPECT_FALSE(error);
    EXPECT_FALSE(read->error());
    const auto back = std::dynamic_pointer_cast<KivLoadContentMerger>(read->rootLayers()->mergerAtIndex(0));
    ASSERT_TRUE(back);
    EXPECT_EQ(documentPixels(*back, image->size()), documentPixels(*layer, image->size()));
}

TEST_F(KivImage3PackageTest, AMissingLayerFileOpensEmptyWithError102AndIsWrittenAtTheNextSave) {
    const auto kept = attachedLayer("Kept", 8);
    const auto lost = attachedLayer("Lost", 9);
    const QUrl url = package("Missing");
    ASSERT_TRUE(image->writeToURL(url));
    ASSERT_TRUE(QFile::remove(layerPath(url, lost->identifier())));

    Error error;
    const auto read = reopen(image->dictionaryValue(), url, &error);
    // A lost pixel file is not a reason to refuse the document. The loss is reported through
    // read->error(), with the cause beneath it, and the other layers keep their pixels.
    EXPECT_FALSE(error);  // the document opens
    ASSERT_TRUE(read->error());
    EXPECT_EQ(read->error()->domain(), MVDocumentErrorDomain);
    EXPECT_EQ(read->error()->code(), MVDocumentErrorMissingLayerFile);
    ASSERT_TRUE(read->error()->underlyingError());
    const auto empty = std::dynamic_pointer_cast<KivLoadContentMerger>(read->rootLayers()->mergerAtIndex(1));
    EXPECT_TRUE(CGRectIsNull(empty->contentBoundsInDocumentSpace()));
    // The empty layer counts as changed although nobody painted on it. Otherwise the next save
    // would try to copy a file that does not exist, and the new package would lack it as well.
    EXPECT_TRUE(empty->changedSinceLastWrite());
    const auto other = std::dynamic_pointer_cast<KivLoadContentMerger>(read->rootLayers()->mergerAtIndex(0));
    EXPECT_EQ(documentPixels(*other, image->size()), documentPixels(*kept, image->size()));

    const QUrl next = package("Missing2");
    // The second argument is the package the document was read from, where files of unchanged
    // layers are copied from.
    ASSERT_TRUE(read->writeToURL(next, url, nullptr));
    EXPECT_TRUE(QFileInfo::exists(layerPath(next, lost->identifier())));
    // The document says so once the written package has replaced it.
    read->writtenLayerFilesDidBecomeSaved(true);
    EXPECT_FALSE(empty->changedSinceLastWrite());
}

TEST_F(KivImage3PackageTest, ASecondSaveCopiesUnchangedFilesAndEncodesOnlyTheChangedLayer) {
    const auto still = attachedLayer("Still", 10);
    const auto painted = attachedLayer("Painted", 11);
    const QUrl first = package("First");
    ASSERT_TRUE(image->writeToURL(first));
    image->writtenLayerFilesDidBecomeSaved(true);
    EXPECT_FALSE(still->changedSinceLastWrite());

    // A copied file keeps bytes an encoder would never write (after the frame, ignored on reading);
    // put there before the document reads it, so the file is the one it read.
    const QString stillFile = layerPath(first, still->identifier());
    // The added bytes serve as a marker: encoding the layer again would drop them, so finding them
    // in the second package shows that the file was copied.
    ASSERT_TRUE(writeBytes(stillFile, fileBytes(stillFile) + "copied"));
    Error error;
    const auto read = reopen(image->dictionaryValue(), first, &error);
    ASSERT_FALSE(error);
    const QByteArray paintedBefore = fileBytes(layerPath(first, painted->identifier()));

    const auto layer = std::dynamic_pointer_cast<KivLoadContentMerger>(read->rootLayers()->mergerAtIndex(1));
    fillWithColor(*layer->contentBuffer()->bufferInLevel(1), Color::colorWithRed(1, 0, 0, 1), CGRectMake(10, 10, 50, 50));
    // The fill goes straight into the buffer, and changed() then marks the layer for the next
    // save. The other layer gets no such call, so its file is copied.
    layer->changed();

    const QUrl second = package("Second");
    ASSERT_TRUE(read->writeToURL(second, first, nullptr));
    // Equality here includes the marker at the end, which is what tells a copy from a fresh
    // encoding of the same pixels.
    EXPECT_EQ(fileBytes(layerPath(second, still->identifier())), fileBytes(stillFile));
    const QByteArray paintedAfter = fileBytes(layerPath(second, painted->identifier()));
    EXPECT_NE(paintedAfter, paintedBefore);
    EXPECT_FALSE(paintedAfter.endsWith("copied"));

    // What was encoded is the changed layer.
    const auto again = reopen(read->dictionaryValue(), second, &error);
    const auto back = std::dynamic_pointer_cast<KivLoadContentMerger>(again->rootLayers()->mergerAtIndex(1));
    // A file that merely differs could still hold the wrong pixels, so the second package is read
    // and compared with the layer as it was painted in memory.
    EXPECT_EQ(documentPixels(*back, image->size()), documentPixels(*layer, image->size()));
}

TEST_F(KivImage3PackageTest, AFailedWriteIsReportedAndLeavesTheLayerChanged) {
    const auto fine = attachedLayer("Fine", 12);
    const auto blocked = attachedLayer("Blocked", 13);
    const QUrl url = package("Blocked");
    // A folder where the layer's file goes: the file cannot be put in place.
    ASSERT_TRUE(QDir().mkpath(layerPath(url, blocked->identifier())));

    Error error;
    // One blocked layer makes the whole write fail, yet the remaining layers are still written, as
    // the check of the other file below shows.
    EXPECT_FALSE(image->writeToURL(url, &error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(blocked->changedSinceLastWrite());
    // The other layer was still written, but no layer counts as saved: the package never
    // replaced the document.
    EXPECT_TRUE(fine->changedSinceLastWrite());
    EXPECT_TRUE(QFileInfo(layerPath(url, fine->identifier())).isFile());

    // No folder for the layers at all.
    const QUrl noFolder = package("NoFolder");
    ASSERT_TRUE(QDir().mkpath(noFolder.toLocalFile()));
    // An ordinary file takes the name of the folder the layers need, so the folder cannot be made
    // and no layer can be written.
    ASSERT_TRUE(writeBytes(QDir(noFolder.toLocalFile()).filePath("Layers"), "a file"));
    fine->changed();
    Error folderError;
    EXPECT_FALSE(image->writeToURL(noFolder, &folderError));
    EXPECT_TRUE(folderError);
    EXPECT_TRUE(fine->changedSinceLastWrite());
}

// --- A package from outside ---------------------------------------------------------------------

class KivImage3HostilePackageTest : public KivImage3PackageTest {
protected:
    // Leaves a valid package on disk and its description in JSON types. Each test spoils one of
    // the two, so that a refusal or a repair can be traced to that single change.
    void SetUp() override {
        KivImage3PackageTest::SetUp();
        layer = attachedLayer("A", 20);
        url = package("Outside");
        ASSERT_TRUE(image->writeToURL(url));
        description = viaJSON(image->dictionaryValue());
    }
    std::shared_ptr<KivLayer3> layer;
    QUrl url;
    // QVariantMap copies by value, so tests that run several cases copy this and alter the copy;
    // altering it directly would carry one case's damage into the next.
    QVariantMap description;
};

TEST_F(KivImage3HostilePackageTest, OnlyDescriptionsWithinTheLimitsAreRead) {
    const auto& storage = KivStorageManager::sharedInstance();
    const double maxSide = static_cast<double>(storage.maxImageSize());
    // Builds a chain of depth + 1 groups: one empty innermost group and one more around it for
    // each step. The identifiers are all different, so nothing but the depth can decide the
    // outcome.
    const auto nested = [](int depth) {
        QVariantMap group{{"type", "group"}, {"identifier", "G"}, {"layers", QVariantList{}}};
        for (int i = 0; i < depth; ++i)
            group = QVariantMap{{"type", "group"}, {"identifier", QString("G%1").arg(i)}, {"layers", QVariantList{group}}};
        return group;
    };
    // The first case is the control: the untouched description opens. The size cases mark the
    // limits from both sides: maxSide is accepted with a height of 1, maxSide + 1 is refused, and
    // maxSide on both sides is refused for its area although each side alone is allowed.
    const struct {
        const char* name;
        std::function<void(QVariantMap&)> change;
        bool opens;
    } cases[] = {
        {"as written", [](QVariantMap&) {}, true},
        {"zero width", [](QVariantMap& d) { d["width"] = 0; }, false},
        {"missing height", [](QVariantMap& d) { d.remove("height"); }, false},
        {"negative height", [](QVariantMap& d) { d["height"] = -400; }, false},
        {"width not a number", [](QVariantMap& d) { d["width"] = "wide"; }, false},
        {"side beyond the largest", [=](QVariantMap& d) { d["width"] = maxSide + 1; }, false},
        {"largest side", [=](QVariantMap& d) { d["width"] = maxSide; d["height"] = 1; }, true},
        {"area beyond the pixel budget", [=](QVariantMap& d) { d["width"] = maxSide; d["height"] = maxSide; }, false},
        {"layer far away", [](QVariantMap& d) {
             // toMap() and toList() return copies, so the altered layer has to be put back level
             // by level: into the list, the list into the root, the root into the description.
             // Leave out one step and the description stays unaltered.
             QVariantList list = d["layers"].toMap()["layers"].toList();
             QVariantMap first = list[0].toMap();
             first["x"] = 1e9;
             list[0] = first;
             QVariantMap root = d["layers"].toMap();
             root["layers"] = list;
             d["layers"] = root;
         }, false},
        {"coordinate not a number", [](QVariantMap& d) {
             QVariantList list = d["layers"].toMap()["layers"].toList();
             QVariantMap first = list[0].toMap();
             first["y"] = "top";
             list[0] = first;
             QVariantMap root = d["layers"].toMap();
             root["layers"] = list;
             d["layers"] = root;
         }, false},
        {"groups nested too deep", [&](QVariantMap& d) {
             QVariantMap root = d["layers"].toMap();
             // nested() adds one group to its argument, so this chain has MaximumGroupDepth + 2
             // groups.
             root["layers"] = QVariantList{nested(KivImage3::MaximumGroupDepth + 1)};
             d["layers"] = root;
         }, false},
        {"groups nested deep", [&](QVariantMap& d) {
             QVariantMap root = d["layers"].toMap();
             // This chain has MaximumGroupDepth - 1 groups and must still open. The two cases
             // leave the exact boundary untested, because they keep some distance from it on
             // either side.
             root["layers"] = QVariantList{nested(KivImage3::MaximumGroupDepth - 2)};
             d["layers"] = root;
         }, true},
        {"selection far away", [](QVariantMap& d) { d["selection"] = QVariantMap{{"x", -1e12}, {"identifier", "S"}}; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap changed = description;
        c.change(changed);
        Error error;
        const auto read = KivImage3::initWithDictionary(changed, url, &error);
        opened.push_back(read);
        // A refused document is still an object; the missing root is what shows the refusal.
        // Problems with single layer files are not looked at here, only whether the description
        // was accepted.
        EXPECT_EQ(read->rootLayers() != nullptr, c.opens);
        // Code 0 stands for no error. Both branches are cast to qint64 to give the comparison one
        // type.
        EXPECT_EQ(error.code(), c.opens ? qint64(0) : qint64(MVDocumentErrorCorruptedDocument));
    }
}

TEST_F(KivImage3HostilePackageTest, GuidesOutsideTheLimitsOrRunningNeitherWayAreRefused) {
    // A guide may lie as far out as the largest image size plus the document's width of 600. The
    // cases apply this same limit to direction 1, although the document is only 400 high.
    const double limit = static_cast<double>(KivStorageManager::sharedInstance().maxImageSize()) + 600;
    // Format 'f' with no decimals writes plain digits without an exponent, ready to be joined into
    // the JSON text of the cases.
    const QByteArray atLimit = QByteArray::number(limit, 'f', 0);
    const QByteArray beyondLimit = QByteArray::number(limit + 1, 'f', 0);
    const QByteArray none = R"({"guidelines": []})";
    // A missing location is read as 0, but one that is present and null is refused. The texts
    // "nan" and "inf" matter because Qt converts them to doubles successfully, so a check that the
    // conversion worked would let them through. One bad guide is enough to refuse the whole
    // document, even beside a good one.
    const struct {
        const char* name;
        QByteArray guidelines;  // the "guidelines" value as a file holds it
        QByteArray written;     // what is written back when the document opens; empty when it is refused
    } cases[] = {
        {"fractional location", R"({"guidelines": [{"direction": 2, "location": 10.6}]})",
         R"({"guidelines": [{"direction": 2, "location": 10.6}]})"},
        {"no location", R"({"guidelines": [{"direction": 1}]})", R"({"guidelines": [{"direction": 1, "location": 0}]})"},
        {"no guides", R"({})", none},
        {"at the limit", R"({"guidelines": [{"direction": 1, "location": -)" + atLimit + "}]}",
         R"({"guidelines": [{"direction": 1, "location": -)" + atLimit + "}]}"},
        {"beyond the limit", R"({"guidelines": [{"direction": 1, "location": )" + beyondLimit + "}]}", {}},
        {"far beyond", R"({"guidelines": [{"direction": 2, "location": 1e300}]})", {}},
        {"location nan", R"({"guidelines": [{"direction": 2, "location": "nan"}]})", {}},
        {"location inf", R"({"guidelines": [{"direction": 1, "location": "inf"}]})", {}},
        {"location -inf", R"({"guidelines": [{"direction": 1, "location": "-inf"}]})", {}},
        {"location null", R"({"guidelines": [{"direction": 1, "location": null}]})", {}},
        {"location text", R"({"guidelines": [{"direction": 1, "location": "middle"}]})", {}},
        {"direction 0", R"({"guidelines": [{"direction": 0, "location": 5}]})", {}},
        {"direction 3", R"({"guidelines": [{"direction": 3, "location": 5}]})", {}},
        {"direction 1.5", R"({"guidelines": [{"direction": 1.5, "location": 5}]})", {}},
        {"direction text", R"({"guidelines": [{"direction": "up", "location": 5}]})", {}},
        {"no direction", R"({"guidelines": [{"location": 5}]})", {}},
        {"a good guide and a bad one",
         R"({"guidelines": [{"direction": 1, "location": 5}, {"direction": 2, "location": "nan"}]})", {}},
        {"guide not an object", R"({"guidelines": [5]})", {}},
        {"guides not a list", R"({"guidelines": "none"})", {}},
    };
    // A typing mistake in a case's JSON would parse to nothing and could pass for a refusal, so
    // the parser's own verdict is checked as well.
    const auto parsed = [](const QByteArray& text) {
        QJsonParseError parse{};
        const QVariant value = QJsonDocument::fromJson(text, &parse).toVariant();
        EXPECT_EQ(parse.error, QJsonParseError::NoError) << text.constData();
        return value;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool opens = !c.written.isEmpty();
        QVariantMap changed = description;
        changed["guidelines"] = parsed(c.guidelines);
        Error error;
        const auto read = KivImage3::initWithDictionary(changed, url, &error);
        opened.push_back(read);
        EXPECT_EQ(read->rootLayers() != nullptr, opens);
        EXPECT_EQ(error.code(), opens ? qint64(0) : qint64(MVDocumentErrorCorruptedDocument));
        if (opens) {
            // Both sides have been through JSON, so their number types agree and only the values
            // count. The location 10.6 must come back unrounded.
            EXPECT_EQ(viaJSON(read->dictionaryValue())["guidelines"], parsed(c.written));
        }
    }
}

TEST_F(KivImage3HostilePackageTest, GuidesThatReadingWouldRefuseAreNotWritten) {
    auto& guides = *image->guidelines();
    guides.addGuidelineAtLocation(40, KivGuidelineDirectionVertical, false);
    // JSON would turn this NaN into null, which the reader refuses. Were it written, this one
    // guide would keep the saved document from opening again.
    guides.addGuidelineAtLocation(std::numeric_limits<double>::quiet_NaN(), KivGuidelineDirectionHorizontal, false);
    guides.addGuidelineAtLocation(1e12, KivGuidelineDirectionVertical, false);
    // 0 is neither of the two directions; written guides have 1 for horizontal and 2 for vertical.
    guides.addGuidelineAtLocation(50, 0, false);
    guides.addGuidelineAtLocation(60, KivGuidelineDirectionHorizontal, false);

    Error error;
    const auto read = reopen(image->dictionaryValue(), url, &error);
    EXPECT_FALSE(error);
    ASSERT_NE(read->guidelines(), nullptr);
    // Of the five guides added, only those at 40 and 60 are left, in the order they were added.
    // The NaN, the one at 1e12 and the one with direction 0 were left out.
    EXPECT_EQ(read->guidelines()->dictionaryValue(),
              (QVariantMap{{"guidelines", QVariantList{QVariantMap{{"direction", 2}, {"location", 40.0}},
                                                       QVariantMap{{"direction", 1}, {"location", 60.0}}}}}));
}

TEST_F(KivImage3HostilePackageTest, IdentifiersThatAreNoFileNamesAreReplacedAndReachNoOtherFile) {
    // A valid layer file lies where a path in the identifier would lead.
    const QString outside = QDir(url.toLocalFile()).filePath("Evil.bmp.lz4");
    // The bait holds real pixels. If a layer followed its identifier out of the Layers folder, it
    // would open with content instead of empty, and the check of the bounds below would fail.
    // Taken from Layers, both "../Evil" and "Layers/../../Evil" lead to this file.
    ASSERT_TRUE(QFile::copy(layerPath(url, layer->identifier()), outside));
    for (const QString& identifier : {QString("../Evil"), QString("Layers/../../Evil"), QString("A B"), QString("")}) {
        SCOPED_TRACE(identifier.toStdString());
        QVariantMap changed = description;
        QVariantMap root = changed["layers"].toMap();
        QVariantList list = root["layers"].toList();
        QVariantMap first = list[0].toMap();
        first["identifier"] = identifier;
        list[0] = first;
        root["layers"] = list;
        changed["layers"] = root;

        Error error;
        const auto read = reopen(changed, url, &error);
        EXPECT_FALSE(error);
        const auto back = std::dynamic_pointer_cast<KivLoadContentMerger>(read->rootLayers()->mergerAtIndex(0));
        EXPECT_TRUE(KivMerger::isFileSafeIdentifier(back->identifier()));
        EXPECT_NE(back->identifier(), identifier);
        EXPECT_TRUE(CGRectIsNull(back->contentBoundsInDocumentSpace()));
        // The replacement identifier has no file in the package, so the layer is reported as
        // missing its file, and being marked changed it gets one under the new name at the next
        // save.
        ASSERT_TRUE(read->error());
        EXPECT_EQ(read->error()->code(), MVDocumentErrorMissingLayerFile);
        EXPECT_TRUE(back->changedSinceLastWrite());
    }
}

TEST_F(KivImage3HostilePackageTest, LayersSharingAnIdentifierGetFilesOfTheirOwn) {
    QVariantMap root = description["layers"].toMap();
    QVariantList list = root["layers"].toList();
    // The copy keeps the identifier, so two layers now claim one file.
    QVariantMap twin = list[0].toMap();
    twin["name"] = "Twin";
    list.append(twin);
    root["layers"] = list;
    description["layers"] = root;

    Error error;
    const auto read = reopen(description, url, &error);
    EXPECT_FALSE(error);
    const auto first = std::dynamic_pointer_cast<KivLoadContentMerger>(read->rootLayers()->mergerAtIndex(0));
    const auto second = std::dynamic_pointer_cast<KivLoadContentMerger>(read->rootLayers()->mergerAtIndex(1));
    EXPECT_EQ(first->identifier(), layer->identifier());
    EXPECT_NE(second->identifier(), first->identifier());
    // The second layer gets a new identifier but still takes its pixels from the shared file. The
    // order matters: looking for a file under the new identifier would find none and leave the
    // layer empty.
    EXPECT_EQ(documentPixels(*second, image->size()), documentPixels(*layer, image->size()));

    const QUrl next = package("Twins");
    ASSERT_TRUE(read->writeToURL(next, url, nullptr));
    // With separate identifiers the two files no longer overwrite each other, so later painting on
    // one layer cannot alter the other.
    EXPECT_TRUE(QFileInfo::exists(layerPath(next, first->identifier())));
    EXPECT_TRUE(QFileInfo::exists(layerPath(next, second->identifier())));
}

TEST_F(KivImage3HostilePackageTest, AnUnreadableLayerFileIsReportedAndKeptUntilTheLayerIsPaintedOn) {
    const QByteArray damaged = fileBytes(layerPath(url, layer->identifier())).left(100);
    // The three contents fail at different stages: one is no compressed frame at all, one is a
    // real layer file cut off after 100 bytes, and one unpacks properly but holds no usable
    // bitmap.
    for (const QByteArray& content : {QByteArray("not a frame"), damaged, layerFileDataFromBMPData("BM?").value()}) {
        SCOPED_TRACE(content.left(12).toStdString());
        ASSERT_TRUE(writeBytes(layerPath(url, layer->identifier()), content));
        Error error;
        const auto read = reopen(description, url, &error);
        EXPECT_FALSE(error);
        ASSERT_TRUE(read->error());
        EXPECT_EQ(read->error()->code(), MVDocumentErrorMissingLayerFile);
        // The reason the bytes do not decode lies beneath, for the user to see.
        ASSERT_TRUE(read->error()->underlyingError());
        EXPECT_NE(read->error()->underlyingError()->domain(), MVDocumentErrorDomain);
        const auto back = std::dynamic_pointer_cast<KivLoadContentMerger>(read->rootLayers()->mergerAtIndex(0));
        EXPECT_TRUE(CGRectIsNull(back->contentBoundsInDocumentSpace()));
        // Unlike a layer whose file is missing, this one is not marked changed. A changed mark
        // would make the save encode an empty layer over bytes that might still be recovered.
        EXPECT_FALSE(back->changedSinceLastWrite());

        // Saved over itself, and saved to a new place: the file stays as it was.
        const QUrl copy = package("Kept");
        // The package of the previous round is removed, so the file compared below can only come
        // from this round's save.
        QDir(copy.toLocalFile()).removeRecursively();
        ASSERT_TRUE(read->writeToURL(copy, url, nullptr));
        EXPECT_EQ(fileBytes(layerPath(copy, back->identifier())), content);
        const QUrl elsewhere = package("Elsewhere");
        QDir(elsewhere.toLocalFile()).removeRecursively();
        // No source package is named here, and the unreadable bytes must still reach the new
        // place.
        ASSERT_TRUE(read->writeToURL(elsewhere, QUrl(), nullptr));
        EXPECT_EQ(fileBytes(layerPath(elsewhere, back->identifier())), content);

        // Moved, or painted on with the stroke undone, the layer is still
        // empty: the file is still the one to keep.
        back->offsetBy(CGPointMake(5, 5));
        // The undo step is recorded before the fill, so that undoing brings back the empty
        // content.
        back->addFullBufferUndoWithTitle("Fill", {});
        fillWithColor(*back->contentBuffer()->bufferInLevel(1), Color::blackColor(), CGRectMake(0, 0, 10, 10));
        back->changed();
        read->undoManager()->undo();
        // The layer must count as changed at this point, or the next check would prove little: the
        // file is to be kept because the layer is empty, not because it seems untouched.
        ASSERT_TRUE(back->changedSinceLastWrite());
        ASSERT_TRUE(read->writeToURL(elsewhere, url, nullptr));
        EXPECT_EQ(fileBytes(layerPath(elsewhere, back->identifier())), content);

        // Painted on, the layer holds the user's work and is written anew.
        fillWithColor(*back->contentBuffer()->bufferInLevel(1), Color::blackColor(), CGRectMake(0, 0, 10, 10));
        back->changed();
        ASSERT_TRUE(read->writeToURL(elsewhere, url, nullptr));
        const QByteArray written = fileBytes(layerPath(elsewhere, back->identifier()));
        // Differing from the old bytes is not enough, as another damaged file would differ too;
        // the next check makes sure that the new one decodes.
        EXPECT_NE(written, content);
        EXPECT_TRUE(bmpDataFromLayerFileData(written));
    }
}

// --- Display levels and images ---------------------------------------------------------------------

class KivImage3DisplayTest : public DocumentGraphTest {
protected:
    KivImage3DisplayTest() : DocumentGraphTest(CGSizeMake(4000, 2000)) {}
};

TEST_F(KivImage3DisplayTest, ScaledImagesStartFromTheSmallestLevelLargeEnough) {
    // With each level half the size of the one before, this document has 4000, 2000, 1000 and 500
    // pixel wide levels. For 1024 by 512, level 3 at 1000 by 500 is just too small, so level 2 is
    // chosen and scaled down.
    EXPECT_EQ(image->levelForTargetSize(CGSizeMake(1024, 512)), 2);
    EXPECT_EQ(image->levelForTargetSize(CGSizeMake(4000, 2000)), 1);
    EXPECT_EQ(image->levelForTargetSize(CGSizeMake(100, 50)), 4);  // the last level
    const auto buffer = image->getMipmapBufferWithMaxSize(CGSizeMake(1024, 1024), 1);
    ASSERT_TRUE(buffer);
    // The scaled result is a buffer of its own, which the caller has to clean up. When the display
    // buffer itself is returned, as below, it belongs to the display and must be left alone.
    EXPECT_NE(buffer, image->rootLayers()->display()->mipmapBuffer());
    // The picture keeps its proportions within the maximum: 1024 / 4000 = 0.256, and 2000 * 0.256
    // = 512.
    EXPECT_TRUE(CGRectEqualToRect(buffer->rectInDocumentSpace(), CGRectMake(0, 0, 1024, 512)));
    buffer->cleanup();
    // Nothing to scale: the display buffer itself.
    EXPECT_EQ(image->getMipmapBufferWithMaxSize(CGSizeMake(8000, 8000), 1),
              image->rootLayers()->display()->mipmapBuffer());
}

class KivImage3ExactImageTest : public DocumentGraphTest {
protected:
    KivImage3ExactImageTest() : DocumentGraphTest(CGSizeMake(100, 100)) {}
};

TEST_F(KivImage3ExactImageTest, ExactImagesFitOrFillTheSize) {
    // Red above, blue below.
    const auto layer = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0, 0, 1, 1));
    fillWithColor(*layer->contentBuffer()->bufferInLevel(1), Color::colorWithRed(1, 0, 0, 1), CGRectMake(0, 0, 100, 50));
    image->rootLayers()->attachMerger(layer, 0);

    // A size with no width gives a null image, so callers must check before using the result.
    EXPECT_TRUE(image->getOSImageWithExactSize(CGSizeMake(0, 100), 1, true).isNull());
    // Filling a wider size takes the middle band of the picture (rows 25 to 75) and enlarges it.
    const QImage filled = image->getOSImageWithExactSize(CGSizeMake(200, 100), 1, true);
    ASSERT_EQ(filled.size(), QSize(200, 100));
    // Filling scales by the larger ratio, 200 / 100 = 2, so 50 rows of the picture are visible.
    // Output row 20 shows picture row 25 + 20 / 2 = 35, which is red, and row 80 shows row 65,
    // which is blue.
    EXPECT_EQ(filled.pixelColor(100, 20), QColor(255, 0, 0));
    EXPECT_EQ(filled.pixelColor(100, 80), QColor(0, 0, 255));
    // Fitting it leaves clear margins left and right.
    const QImage fitted = image->getOSImageWithExactSize(CGSizeMake(200, 100), 1, false);
    ASSERT_EQ(fitted.size(), QSize(200, 100));
    // Fitting scales by the smaller ratio, 100 / 100 = 1, and centres the picture, leaving 50
    // clear columns on each side. Column 10 lies in the left margin, while column 100 is column 50
    // of the picture.
    EXPECT_EQ(fitted.pixelColor(10, 50).alpha(), 0);
    EXPECT_EQ(fitted.pixelColor(100, 20), QColor(255, 0, 0));
    EXPECT_EQ(fitted.pixelColor(100, 80), QColor(0, 0, 255));

    const QImage whole = image->exportOSImage();
    ASSERT_EQ(whole.size(), QSize(100, 100));
    // Rows 49 and 50 lie on either side of the colour edge, so an export shifted by a single row
    // or turned upside down would fail.
    EXPECT_EQ(whole.pixelColor(5, 49), QColor(255, 0, 0));
    EXPECT_EQ(whole.pixelColor(5, 50), QColor(0, 0, 255));
}

}  // namespace
