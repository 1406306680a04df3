/*
 * These tests fix what a new-image form starts with and how it reacts to edits. Each one builds a
 * KivNewImage after arranging the clipboard, active document, screen scale or user defaults, then
 * reads the result back through properties() and dictFromProperties(). Those sources are
 * process-wide state that init() consults, so they have to be in place before it is called, and
 * the fixture clears most of them around each test.
 */
#include "engine/document/KivImage3.h"
#include "engine/document/KivNewImage.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/MainQueue.h"
#include "platform/MainScreen.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

class KivNewImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        presetfixtures::useInstallationIn(QDir(testsupport::makeTemporaryDirectory()));
        KivPresetManager::resetSharedInstance();
        QGuiApplication::clipboard()->clear();
    }
    // Work still waiting on the main queue is run before the preset and storage managers are
    // reset, so it cannot spill into the next test. The active image source is dropped too, since
    // its closure keeps a document alive.
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        KivActiveImage::reset();
        MainScreen::setScaleOverride(std::nullopt);
        MainQueue::shared().drain();
        KivPresetManager::resetSharedInstance();
        KivStorageManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
    }

    // Builds the whole map that dictFromProperties() returns, so one comparison also catches an
    // unexpected key, background or name.
    static QVariantMap preset(int width, int height, int resolution, int background = 1) {
        return {{"MVDocumentPresetWidth", width},
                {"MVDocumentPresetHeight", height},
                {"MVDocumentPresetResolution", resolution},
                {"MVDocumentPresetBackground", background},
                {"MVDocumentPresetName", "Untitled"}};
    }
};

}  // namespace

TEST_F(KivNewImageTest, WithoutClipboardOrDocumentItStartsAtThisDevice) {
    MainScreen::setScaleOverride(2.0);
    const auto image = KivNewImage::init();
    const auto& p = *image->properties();
    EXPECT_EQ(p.integerForKey("preset"), KivNewImage::PresetThisDevice);
    EXPECT_EQ(KivNewImage::deviceResolution(), 144);
    // The resolution follows the screen scale: 72 times the overridden scale of 2 gives 144, and
    // the pixel width doubles in the same way.
    EXPECT_EQ(image->dictFromProperties(),
              preset(KivNewImage::deviceWidth(), KivNewImage::deviceHeight(), 144));
    EXPECT_EQ(KivNewImage::deviceWidth(), QGuiApplication::primaryScreen()->size().width() * 2);
    EXPECT_FALSE(KivNewImage::canSelectClipboardPreset());
    EXPECT_FALSE(KivNewImage::canSelectCurrentDocumentPreset());
    // The rows of the clipboard and the current document fall back to the default size.
    const auto table = image->presetDict();
    EXPECT_EQ(table.at(KivNewImage::PresetClipboard).width, KivNewImage::defaultWidth());
    EXPECT_EQ(table.at(KivNewImage::PresetCurrentDocument).resolution, 72);
}

TEST_F(KivNewImageTest, TheClipboardImageComesBeforeTheActiveDocument) {
    const auto document = KivImage3::initWithSize(CGSizeMake(640, 480));
    // A value other than 72 shows that the resolution is read from the document and is not the
    // default.
    document->properties()->setInteger(200, "resolution");
    KivActiveImage::setSource([document] { return document; });
    {
        const auto image = KivNewImage::init();
        EXPECT_EQ(image->properties()->integerForKey("preset"), KivNewImage::PresetCurrentDocument);
        EXPECT_EQ(image->dictFromProperties(), preset(640, 480, 200));
    }
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    // The active document is still set here, so the result shows precedence: the clipboard's 30 x
    // 20 wins, and the resolution is 72 rather than the document's 200.
    const auto image = KivNewImage::init();
    EXPECT_EQ(image->properties()->integerForKey("preset"), KivNewImage::PresetClipboard);
    EXPECT_EQ(image->dictFromProperties(), preset(30, 20, 72));
}

TEST_F(KivNewImageTest, PresetsGiveWholePixelsAtTheirResolution) {
    const auto image = KivNewImage::init();
    struct Case {
        int preset;
        int width;
        int height;
        int resolution;
    };
    // Sizes in physical units are rounded to the nearest pixel. For A4, 210 / 25.4 * 300 is 2480.3
    // and becomes 2480, while 297 / 25.4 * 300 is 3507.9 and becomes 3508, which truncation would
    // miss.
    const Case cases[] = {
        {4, 800, 600, 72},      // SVGA
        {19, 2480, 3508, 300},  // A4, 210 x 297 mm
        {21, 2550, 3300, 300},  // Letter, 8.5 x 11 in
        {22, 2550, 4200, 300},  // Legal, 8.5 x 14 in
        {13, 2400, 3000, 300},  // 8 x 10 in
    };
    for (const Case& c : cases) {
        image->updatePropertiesFromPreset(c.preset);
        const QVariantMap result = image->dictFromProperties();
        EXPECT_EQ(result["MVDocumentPresetWidth"].toInt(), c.width) << c.preset;
        EXPECT_EQ(result["MVDocumentPresetHeight"].toInt(), c.height) << c.preset;
        EXPECT_EQ(result["MVDocumentPresetResolution"].toInt(), c.resolution) << c.preset;
    }
    // The custom preset leaves the values alone.
    image->updatePropertiesFromPreset(KivNewImage::PresetCustom);
    // 2400 is the width left by the last case of the loop, preset 13.
    EXPECT_EQ(image->dictFromProperties()["MVDocumentPresetWidth"].toInt(), 2400);
}

TEST_F(KivNewImageTest, SwappingClampingAndRenaming) {
    const auto image = KivNewImage::init();
    image->updatePropertiesFromPreset(4);
    image->performAction("swapWidthHeight");
    EXPECT_EQ(image->dictFromProperties(), preset(600, 800, 72));

    // The width is pushed 500 past the limit, and the dictionary must report the limit itself.
    image->properties()->setInteger(int(KivStorageManager::sharedInstance().maxImageSize()) + 500, "width");
    EXPECT_EQ(image->dictFromProperties()["MVDocumentPresetWidth"].toInt(),
              int(KivStorageManager::sharedInstance().maxImageSize()));

    int posted = 0;
    // The counter's address serves as the observer's identity. The closure refers to the local
    // counter, so the observer is removed before the test returns.
    NotificationCenter::defaultCenter()->addObserver(&posted, KivNewImage::ObjectDidChangeNotification, nullptr,
                                                      [&](const Notification&) { ++posted; });
    EXPECT_EQ(image->name(), "Untitled");
    // Setting the name it already has posts nothing, so the two calls give a single notification.
    image->setName("Untitled");
    image->setName("Poster");
    NotificationCenter::defaultCenter()->removeObserver(&posted);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(image->dictFromProperties()["MVDocumentPresetName"].toString(), "Poster");
}

TEST_F(KivNewImageTest, TheBackgroundStartsAsTheLastNewImagesAndResetsToWhite) {
    // The stored background must be written before init(), which picks it up as the starting
    // value.
    UserDefaults::standardUserDefaults()->setObject(3, QStringLiteral("MVSettingNewImageBackground"));
    const auto image = KivNewImage::init();
    EXPECT_EQ(image->properties()->integerForKey("background"), 3);
    // The reset returns to 1 and not to the stored 3, so the remembered value is only a starting
    // value and does not replace the default.
    image->properties()->resetAllToDefaultWithQuiet(true);
    EXPECT_EQ(image->properties()->integerForKey("background"), 1);
}
