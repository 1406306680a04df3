#include "DocumentTestSupport.h"
#include "OpenerTestSupport.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentKivImage.h"
#include "app/documents/MVDocumentOpener.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVProgressAlert.h"
#include "app/shell/MVSettings.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "tests/engine/graph/GraphTestSupport.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gmock/gmock.h>

namespace {

using documenttests::Damage;
using documenttests::damagedLayerFile;
using documenttests::fileBytes;
using documenttests::wait;
using documenttests::writeFileBytes;

// The opener over a package of two painted layers.
class MVDocumentOpenerTest : public openertests::OpenerTest {
protected:
    // Saves a package of two painted layers and returns their file paths.
    std::vector<QString> savePackage() {
        const CGSize size = CGSizeMake(96, 64);
        const auto image = KivImage3::initWithSize(size);
        std::vector<QString> paths;
        for (int seed : {3, 7}) {
            // Pixels that differ from their neighbours, so the file is not trivially small.
            std::vector<uint8_t> pixels(static_cast<size_t>(size.width * size.height * 4));
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * seed);
            const auto layer = KivLayer3::initWithImage(image);
            const auto level = layer->contentBuffer()->bufferInLevel(1);
            level->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, size, static_cast<int64_t>(size.width) * 4, 4,
                                CGPointZero);
            image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
            paths.push_back(url_.toLocalFile() + "/Layers/" + layer->identifier() + ".bmp.lz4");
        }
        const auto document = MVDocument::initWithFileURL(url_, MVDocumentKivImage::initWithKivImage(image));
        EXPECT_TRUE(wait([&](Document::Completion done) {
            document->saveToURL(url_, Document::SaveForCreating, std::move(done));
        }));
        EXPECT_TRUE(wait([&](Document::Completion done) { document->closeWithCompletionHandler(std::move(done)); }));
        document->cleanup();
        return paths;
    }

};

TEST_F(MVDocumentOpenerTest, ADamagedLayerFileIsReportedOnceWhenTheDocumentOpens) {
    struct Case {
        const char* name;
        Damage first;
        Damage second;
        const char* cause;  // part of the alert's text; null: no alert
    };
    const Case cases[] = {
        {"intact", Damage::None, Damage::None, nullptr},
        {"cut frame", Damage::None, Damage::CutFrame, "The compressed data is damaged or incomplete."},
        {"short bitmap", Damage::ShortBitmap, Damage::None, "The bitmap's pixel rows are incomplete."},
        // Two damaged layers still make one alert.
        {"both", Damage::CutFrame, Damage::ShortBitmap, ""},
    };
    const std::vector<QString> paths = savePackage();
    ASSERT_EQ(paths.size(), 2u);
    const QByteArray intact[] = {fileBytes(paths[0]), fileBytes(paths[1])};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray files[] = {damagedLayerFile(intact[0], c.first), damagedLayerFile(intact[1], c.second)};
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(writeFileBytes(paths[i], files[i]));

        std::vector<std::shared_ptr<MVDocumentInterface>> completed;
        opener_->openDocumentAtURL(url_, true, [&](std::shared_ptr<MVDocumentInterface> d) { completed.push_back(d); });
        settle();
        ASSERT_EQ(completed.size(), 1u);
        ASSERT_TRUE(completed[0]);
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0], completed[0]);

        const std::vector<MVProgressAlert*> alerts = app_->progressAlerts();
        if (!c.cause) {
            EXPECT_TRUE(alerts.empty());
        } else {
            ASSERT_EQ(alerts.size(), 1u);
            MVProgressAlert* alert = alerts[0];
            EXPECT_TRUE(alert->isVisible());
            EXPECT_EQ(alert->title(), "Missing layer file");
            EXPECT_THAT(alert->message().toStdString(),
                        ::testing::StartsWith("A missing layer has been replaced with an empty one.\n\n"));
            EXPECT_THAT(alert->message().toStdString(), ::testing::HasSubstr(c.cause));
            EXPECT_EQ(alert->buttonTitle(), "OK");
            QTest::mouseClick(alert->button(), Qt::LeftButton);
            settle();
            EXPECT_TRUE(app_->progressAlerts().empty());
        }
        // Opening shows nothing else, and reads without writing.
        settle();
        EXPECT_TRUE(app_->progressAlerts().empty());
        for (int i = 0; i < 2; ++i) EXPECT_EQ(fileBytes(paths[i]), files[i]);

        const auto document = std::dynamic_pointer_cast<MVDocument>(completed[0]);
        ASSERT_TRUE(document);
        ASSERT_TRUE(wait(
            [&](Document::Completion done) { document->closeImmediatelyWithCompletionHandler(std::move(done)); }));
        shown_.clear();
    }
}

}  // namespace
