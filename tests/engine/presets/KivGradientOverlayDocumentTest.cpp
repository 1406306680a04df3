#include "engine/document/KivEffectSet.h"
#include "engine/document/KivGradientOverlayEffect.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorage2.h"
#include "platform/Error.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A layer's gradient overlay holding a gradient of the gradient library, in a
// document written to its package and opened again.
class KivGradientOverlayDocumentTest : public DocumentGraphTest {
protected:
    KivGradientOverlayDocumentTest() : DocumentGraphTest(CGSizeMake(32, 24)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivGradientPresetItem::registerClass();
        folder = QDir(testsupport::makeTemporaryDirectory());
    }
    void TearDown() override {
        if (reopened) reopened->cleanup();
        reopened.reset();
        DocumentGraphTest::TearDown();
    }

    static std::string json(const QVariantMap& dictionary) {
        return QJsonDocument::fromVariant(dictionary).toJson(QJsonDocument::Compact).toStdString();
    }
    static std::shared_ptr<KivGradientOverlayEffect> overlayOf(const KivMerger& layer) {
        const auto set = std::dynamic_pointer_cast<KivEffectSet>(layer.effects());
        return set ? std::dynamic_pointer_cast<KivGradientOverlayEffect>(set->effectForKey(QStringLiteral("gradientOverlay")))
                   : nullptr;
    }
    // Written to a package and read back the way the document browser opens it.
    std::shared_ptr<KivImage3> saveAndReopen() {
        const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Gradient.morvessan")));
        Error writeError;
        EXPECT_TRUE(image->writeToURL(url, &writeError)) << writeError.localizedDescription().toStdString();
        const QVariantMap stored =
            QJsonDocument::fromJson(QJsonDocument::fromVariant(image->dictionaryValue()).toJson()).toVariant().toMap();
        Error readError;
        reopened = KivImage3::initWithDictionary(stored, url, &readError);
        EXPECT_FALSE(readError);
        return reopened;
    }

    QDir folder;
    std::shared_ptr<KivImage3> reopened;
};

// The overlay's gradient comes back as a gradient of the library with the same
// stops, drawing the same colour strip, and the whole effects entry is kept.
TEST_F(KivGradientOverlayDocumentTest, TheOverlaysGradientComesBackFromTheSavedDocument) {
    const auto layer = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.5, 0.5, 0.5, 1));
    image->rootLayers()->attachMerger(layer, 0);
    const auto overlay = overlayOf(*layer);
    ASSERT_TRUE(overlay);
    const auto gradient = KivGradientPresetItem::initWithColor1(
        KivColorPresetItem::colorWithColor(Color::colorWithRed(1, 0, 0, 1)),
        KivColorPresetItem::colorWithColor(Color::colorWithRed(0, 0.25, 1, 1)));
    overlay->setGradientItem(gradient);
    overlay->properties()->setFloat(0.5f, "scale");
    overlay->properties()->setFloat(0, "angle");
    overlay->setEffectEnabled(true);

    const auto read = saveAndReopen();
    ASSERT_TRUE(read && read->rootLayers() && read->rootLayers()->numberOfMergers() == 1);
    const auto back = read->rootLayers()->mergerAtIndex(0);
    EXPECT_EQ(json(back->effects()->dictionaryValue()), json(layer->effects()->dictionaryValue()));
    const auto backOverlay = overlayOf(*back);
    ASSERT_TRUE(backOverlay);
    EXPECT_TRUE(backOverlay->isEffectEnabled());
    const auto backGradient = std::dynamic_pointer_cast<KivGradientPresetItem>(backOverlay->gradientItem());
    ASSERT_TRUE(backGradient) << "the stored gradient is read as a gradient of the library";
    EXPECT_NE(backGradient, gradient);
    EXPECT_EQ(json(backGradient->dictionaryValue()), json(gradient->dictionaryValue()));
    const auto strip = gradient->storage();
    const auto backStrip = backGradient->storage();
    ASSERT_TRUE(strip && backStrip);
    EXPECT_EQ(pixelsOf(*backStrip), pixelsOf(*strip));

    // A copy of the set keeps a gradient of its own.
    const auto copied = std::dynamic_pointer_cast<KivEffectSet>(back->effects()->copyEffects());
    ASSERT_TRUE(copied);
    const auto copiedOverlay =
        std::dynamic_pointer_cast<KivGradientOverlayEffect>(copied->effectForKey(QStringLiteral("gradientOverlay")));
    ASSERT_TRUE(copiedOverlay && copiedOverlay->gradientItem());
    EXPECT_NE(copiedOverlay->gradientItem(), backOverlay->gradientItem());
    copied->cleanup();
}

// A gradient overlay switched on for the first time has a gradient to draw:
// black to white, its own.
TEST_F(KivGradientOverlayDocumentTest, ANewOverlayStartsWithBlackToWhite) {
    const auto first = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.5, 0.5, 0.5, 1));
    const auto second = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.5, 0.5, 0.5, 1));
    image->rootLayers()->attachMerger(first, 0);
    image->rootLayers()->attachMerger(second, 1);
    const auto overlay = overlayOf(*first);
    ASSERT_TRUE(overlay);
    const auto gradient = std::dynamic_pointer_cast<KivGradientPresetItem>(overlay->gradientItem());
    ASSERT_TRUE(gradient);
    EXPECT_EQ(json(gradient->dictionaryValue()), json(KivGradientPresetItem::defaultGradient()->dictionaryValue()));
    const auto other = overlayOf(*second);
    ASSERT_TRUE(other);
    EXPECT_NE(other->gradientItem(), overlay->gradientItem());
}

}  // namespace
