#pragma once

// The fixture of the menu binding tests: the program's menu description built
// over an application controller, with the tools, filters and adjustments
// registered as at start, and helpers that run items as the menu bar runs them.
#include "MenuAppFixture.h"

#include "app/documents/MVDocumentController.h"
#include "app/menus/MVMenu.h"
#include "app/menus/MVMenuBuilder.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVRootMenu.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVProgressAlert.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivAdjustmentTool.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivFilterTool.h"
#include "engine/adjustments/KivQuickAdjustmentTool.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivTool.h"
#include "tests/app/documents/PictureTestSupport.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace menubindings {

// The two pictures have one size and the same pixels.
inline ::testing::AssertionResult imagesNear(const QImage& actual, const QImage& expected, const QString& name) {
    return picturetests::imagesNear(actual, expected, name, 0);
}

class MVMenuBindingsTest : public menufixtures::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        KivFilterEdit::registerBuiltInFilters();
        KivFilterEdit::shared().reset();
        // The program's tools, the adjustments' hosts among them, as at start.
        KivTool::registerClasses();
        KivFilterTool::registerClass();
        KivAdjustmentTool::registerClass();
        KivQuickAdjustmentTool::registerClass();
        KivAdjustmentEdit::registerBuiltInAdjustments();
        KivAdjustmentEdit::shared().reset();
        root = builder.build();
        ASSERT_TRUE(root->main());
    }
    void TearDown() override {
        KivActiveImage::setSource(nullptr);
        KivFilterEdit::shared().reset();
        KivAdjustmentEdit::shared().reset();
        AppTest::TearDown();
    }

    std::shared_ptr<MVMenuItem> item(const QString& title, const QString& parent = {}) const {
        const auto found = parent.isEmpty() ? root->main()->itemForName(title) : root->main()->itemForName(title, parent);
        EXPECT_TRUE(found) << title.toStdString();
        return found;
    }

    // The menu row as the bar runs it: only while the item is enabled.
    void choose(const QString& title, const QString& parent = {}) {
        const auto chosen = item(title, parent);
        ASSERT_TRUE(chosen);
        ASSERT_TRUE(chosen->isEnabled()) << title.toStdString();
        chosen->execute();
        MainQueue::shared().drain();
    }

    std::vector<std::pair<QString, QString>> alerts() const {
        std::vector<std::pair<QString, QString>> shown;
        for (MVProgressAlert* alert : app->progressAlerts()) shown.emplace_back(alert->title(), alert->message());
        return shown;
    }

    // The active image with a raster layer holding a picture whose every pixel differs.
    std::shared_ptr<KivImage3> imageWithPicture(int width, int height) {
        const auto document = newDocument({{"MVDocumentPresetWidth", width},
                                           {"MVDocumentPresetHeight", height},
                                           {"MVDocumentPresetResolution", 72}});
        const auto image = controller_->activeKivImage();
        EXPECT_TRUE(image);
        if (!image) return nullptr;
        std::vector<uint8_t> bytes;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) bytes.insert(bytes.end(), {uint8_t(x * 5), uint8_t(y * 7), uint8_t(x ^ y), 255});
        const auto layer = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), KivPixelFormat::RGBA8,
                                                              CGSizeMake(width, height), int64_t(width) * 4, 4,
                                                              CGPointMake(0, 0));
        layer->invalidateContentBounds();
        image->invalidateGraph();
        image->updateActiveLayer();
        return image;
    }

    // Runs the queue and the clock until the condition holds (a save before a new document, a close).
    static bool settleUntil(const std::function<bool()>& condition) {
        for (int turn = 0; turn < 100; ++turn) {
            if (condition()) return true;
            MainQueue::shared().drain();
            MediaClock::advance(0.05);
        }
        return condition();
    }

    // A new document made once the changed active one is saved.
    std::shared_ptr<MVDocument> newDocumentAfterSaving() {
        std::optional<std::shared_ptr<MVDocument>> made;
        controller_->openUntitledDocument(QVariantMap{{"MVDocumentPresetWidth", 16}, {"MVDocumentPresetHeight", 12},
                                                      {"MVDocumentPresetResolution", 72}},
                                          MVDocumentController::MVDocumentCompletion(
                                              [&made](std::shared_ptr<MVDocument> document) { made = document; }));
        EXPECT_TRUE(settleUntil([&made] { return made.has_value(); }));
        return made.value_or(nullptr);
    }

    static QImage composite(KivImage3& image) {
        return image.getOSImageWithMaxSize(image.size(), 1).convertToFormat(QImage::Format_RGBA8888);
    }

    MVMenuBuilder builder{QStringLiteral("Menu-ipad")};
    std::shared_ptr<MVRootMenu> root;
};

}  // namespace menubindings
