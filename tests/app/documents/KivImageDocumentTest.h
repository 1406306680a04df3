/*
 * Runs whole documents over real engine images, for tests that paint layers, save, open again and
 * compare the pixels. Documents opened through the fixture are kept in documents_, so TearDown can
 * clean them up before the graph support beneath them goes. The helpers that open and save drain
 * the main queue until the completion has come, so a test reads as a plain sequence of calls.
 * Layer pixels go in through the level 1 buffer and come back through a copy in RAM.
 */
#pragma once

#include "DocumentTestSupport.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentKivImage.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/MainQueue.h"
#include "tests/engine/graph/GraphTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace documenttests {

// Where the program keeps its temporary files from now on.
inline void setTemporaryFolder(const QString& path) {
    // Begins with the default locations on each call, so a change made earlier to another location
    // is dropped as well.
    KivDirectoryUtility::Locations locations = KivDirectoryUtility::defaultLocations();
    locations.temporary = path;
    KivDirectoryUtility::setLocations(locations);
}

// The engine's document behind the document object, on the headless GL
// context; the program's temporary files go to "tmp" of a fresh folder.
class KivImageDocumentTest : public GraphTest {
protected:
    // GraphTest is set up first here and torn down last below, so everything the documents do
    // happens inside its lifetime.
    void SetUp() override {
        GraphTest::SetUp();
        MainQueue::shared().reset();
        KivProcessingManager::resetSharedInstance();
        dir_ = QDir(testsupport::makeTemporaryDirectory());
        setTemporaryFolder(dir_.filePath("tmp"));
        // Only names the package; nothing exists there until a test saves or copies something to
        // it.
        url_ = QUrl::fromLocalFile(dir_.filePath("Painting.morvessan"));
    }
    void TearDown() override {
        // Cleaned up explicitly and not just released, because a reference held elsewhere would
        // otherwise keep a document's engine resources past the end of the test.
        for (const auto& document : documents_) document->cleanup();
        documents_.clear();
        // Runs what the cleanup queued while the temporary folder and the processing manager are
        // still this test's own; they are reset after it.
        MainQueue::shared().drain();
        KivDirectoryUtility::reset();
        KivProcessingManager::resetSharedInstance();
        MainQueue::shared().reset();
        GraphTest::TearDown();
    }

    static bool wait(const std::function<void(Document::Completion)>& start) { return documenttests::wait(start); }
    // Saves to the place the document already has, and returns the success its completion
    // reported. The operation alone decides the kind of save.
    static bool save(const std::shared_ptr<MVDocument>& document, Document::SaveOperation operation) {
        return wait([&](Document::Completion c) { document->saveToURL(document->fileURL(), operation, std::move(c)); });
    }
    std::shared_ptr<MVDocument> opened(const QUrl& url) {
        auto document = MVDocument::initWithFileURL(url);
        // Registered before opening, so TearDown cleans up a document whose opening failed too.
        // Such a failure is recorded below, but the document is still returned.
        documents_.push_back(document);
        EXPECT_TRUE(wait([&](Document::Completion c) { document->openWithCompletionHandler(std::move(c)); }));
        return document;
    }
    std::shared_ptr<MVDocument> opened() { return opened(url_); }
    // Null when the document has no image or one of another kind, such as a fake; callers check
    // for it.
    static std::shared_ptr<KivImage3> kivImage(const std::shared_ptr<MVDocument>& document) {
        const auto image = std::dynamic_pointer_cast<MVDocumentKivImage>(document->image());
        return image ? image->kivImage() : nullptr;
    }
    static std::shared_ptr<KivLayer3> layerAt(const std::shared_ptr<MVDocument>& document, std::size_t index) {
        const auto image = kivImage(document);
        return image ? std::dynamic_pointer_cast<KivLayer3>(image->rootLayers()->mergerAtIndex(index)) : nullptr;
    }
    // A layer of the document's size whose every pixel differs from its neighbours.
    static std::vector<uint8_t> paint(KivLayer3& layer, CGSize size) {
        std::vector<uint8_t> pixels(static_cast<size_t>(size.width * size.height * 4));
        // Colour bytes run in steps of 7 and wrap at 256; alpha stays between 128 and 254. The
        // first pixel is 0, 7, 14 with alpha 131, the next 28, 35, 42 with alpha 135.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 128 + i % 127 : i * 7);
        layer.contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, size,
                                                              static_cast<int64_t>(size.width) * 4, 4, CGPointZero);
        // Returns the bytes as they were loaded, to compare with a later reading. Unlike stroke,
        // this does not call changed() on the layer.
        return pixels;
    }
    // A stroke of opaque noise (which nothing compresses) over `rect`, as a
    // brush leaves it: the layer counts as changed.
    static void stroke(KivLayer3& layer, CGRect rect, unsigned seed) {
        // The same seed gives the same noise on every run, and different seeds keep two strokes
        // apart.
        std::mt19937 random(seed);
        std::vector<uint8_t> pixels(static_cast<size_t>(rect.size.width * rect.size.height * 4));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
        // The rows are packed: a 10 x 5 rectangle takes 200 bytes at 40 a row, placed at the
        // rectangle's origin. Its sides have to be whole numbers, since the byte count is cut
        // after multiplying but the row length before.
        layer.contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, rect.size,
                                                              static_cast<int64_t>(rect.size.width) * 4, 4,
                                                              rect.origin);
        layer.changed();
    }
    static std::vector<uint8_t> pixels(KivLayer3& layer) {
        const auto copy = layer.getContentRAMStorageInRect(layer.rectInDocumentSpace());
        // The bytes are taken out before the cleanup, as the storage is not to be read after it.
        std::vector<uint8_t> bytes = pixelsOf(*copy);
        copy->cleanup();
        return bytes;
    }
    static std::vector<std::vector<uint8_t>> layerPixels(const std::shared_ptr<MVDocument>& document) {
        std::vector<std::vector<uint8_t>> all;
        const auto image = kivImage(document);
        if (!image) return all;
        for (std::size_t i = 0; i < image->rootLayers()->numberOfMergers(); ++i) {
            const auto layer = layerAt(document, i);
            // A root entry that is no KivLayer3 gives an empty vector and is not skipped, so
            // position i in the result stays that of root entry i.
            all.push_back(layer ? pixels(*layer) : std::vector<uint8_t>());
        }
        return all;
    }
    // What a sync tool does: the folder's files copied one by one to a new place.
    static bool copyTree(const QString& from, const QString& to) {
        if (!QDir().mkpath(to)) return false;
        // Hidden entries are asked for explicitly, since the iterator would leave them out and the
        // copy would lack them.
        QDirIterator entries(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QFileInfo entry(entries.next());
            const QString target = QDir(to).filePath(QDir(from).relativeFilePath(entry.filePath()));
            // Folders are made and files copied, and the first failure ends the copy with what is
            // there so far. QFile::copy does not overwrite, so the target must not already hold
            // any of the files.
            if (entry.isDir() ? !QDir().mkpath(target) : !QFile::copy(entry.filePath(), target)) return false;
        }
        return true;
    }

    QDir dir_;
    QUrl url_;
    std::vector<std::shared_ptr<MVDocument>> documents_;
};

}  // namespace documenttests
