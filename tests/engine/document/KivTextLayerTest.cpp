/*
 * Drives text layers on a fake document through geometry edits, typing, undo, saving and
 * reopening, and checks the string, the matrix, the font sizes and the drawn pixels. Layers are
 * made directly or read back from the dictionaries that dictionaryValue() wrote, sometimes with
 * entries swapped to imitate another machine or format. The image supplies the typing state, the
 * resolution and the error that reopening may replace. Every layer is put in the fixture's list so
 * that teardown can clean it up, and one font manager serves the whole suite.
 */
#include "engine/document/KivTextLayer.h"

#include "engine/document/KivTextLayerImage.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/text/KivFontManager.h"
#include "engine/text/KivTextAttribute.h"
#include "engine/text/NSAttributedStringAdditions.h"
#include "foundation/MVDocumentError.h"
#include "tests/engine/document/DocumentFixtures.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A document that can type and keeps an error, at a resolution of its own.
class TextImage : public documentfixtures::FakeImage, public KivTextLayerImage {
public:
    // The resolution is a document property with equal default and current values and a range of 1
    // to 5000. The tests use 144, which the resize test passes again so that only the scale
    // differs.
    explicit TextImage(float resolution) : FakeImage(CGSizeMake(600, 400)) {
        auto property = KivProperty::property();
        property->setMinimumValue(1);
        property->setMaximumValueQuiet(5000);
        property->setDefaultValue(resolution);
        property->setValueQuiet(resolution);
        properties()->addProperty(property, QStringLiteral("resolution"));
    }
    bool isTyping() const override { return typing; }
    Error documentError() const override { return error_; }
    void setDocumentError(const Error& error) override { error_ = error; }

    // Tests flip this directly and then call updateTyping() on the layer, because changing the
    // flag notifies nobody.
    bool typing = false;

private:
    Error error_;
};

class KivTextLayerTest : public GraphTest {
protected:
    // Installed once before the first test and taken away after the last, so that all tests
    // resolve fonts through the same manager, which works on a temporary directory.
    static void SetUpTestSuite() {
        KivFontManager::setSharedInstance(std::make_shared<KivFontManager>(
            KivFontManager::Sources{true, testsupport::makeTemporaryDirectory(), QString()}));
    }
    static void TearDownTestSuite() { KivFontManager::setSharedInstance(nullptr); }
    // The layers are cleaned up and released first, while the graph fixture they were used with is
    // still standing. The base teardown therefore has to stay last.
    void TearDown() override {
        for (const auto& layer : layers) layer->cleanup();
        layers.clear();
        GraphTest::TearDown();
    }

    static AttributedString text(const QString& characters, const QString& font = QStringLiteral("DejaVuSans"),
                                 float size = 24.0f) {
        AttributedString string{characters, {}};
        QTextLayout::FormatRange range;
        range.start = 0;
        // One format range spans the whole string, so each character has the same font. The length
        // counts UTF-16 units, as Qt's text ranges do.
        range.length = int(characters.size());
        range.format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(font, size));
        string.attributes.append(range);
        return string;
    }
    std::shared_ptr<KivTextLayer> make(const std::shared_ptr<TextImage>& image, const AttributedString& string,
                                       CGAffineTransform transform) {
        auto layer = KivTextLayer::makeWithTransform(image, string, transform);
        layers.push_back(layer);
        return layer;
    }
    // Looks at the first character only, which is enough because text() gives the whole string one
    // font. If no font is found, value(0) yields a default one instead of reading past the list.
    static float fontSize(const KivTextLayer& layer) {
        return KivTextAttribute::fontSize(fontsInRange(layer.string(), 0, 1).value(0));
    }
    // The tolerance absorbs the rounding left by multiplying sines and cosines when a matrix is
    // taken apart and rebuilt.
    static void expectTransform(CGAffineTransform t, CGAffineTransform expected) {
        EXPECT_NEAR(t.a, expected.a, 1e-9);
        EXPECT_NEAR(t.b, expected.b, 1e-9);
        EXPECT_NEAR(t.c, expected.c, 1e-9);
        EXPECT_NEAR(t.d, expected.d, 1e-9);
        EXPECT_NEAR(t.tx, expected.tx, 1e-9);
        EXPECT_NEAR(t.ty, expected.ty, 1e-9);
    }
    // Alpha values above zero over every tile of the layer's buffer.
    static std::size_t inkPixels(KivTextLayer& layer) {
        const auto buffer = layer.contentNode()->mipmapBuffer();
        // A missing buffer counts as no ink, just like a fully transparent one, so the check made
        // while typing accepts either.
        if (!buffer) return 0;
        std::size_t count = 0;
        for (const auto& tile : buffer->bufferInLevel(1)->allStorages()) {
            const auto pixels = pixelsOf(*tile);
            // Starting at 3 and stepping by 4 visits only the alpha bytes. Each comparison adds 0
            // or 1, so the sum is a number of pixels and not a total of alpha.
            for (std::size_t i = 3; i < pixels.size(); i += 4) count += pixels[i] != 0;
        }
        return count;
    }

    // The pixels of every tile of the layer's buffer, tile after tile.
    static std::vector<uint8_t> layerPixels(KivTextLayer& layer) {
        std::vector<uint8_t> all;
        const auto buffer = layer.contentNode()->mipmapBuffer();
        if (!buffer) return all;
        for (const auto& tile : buffer->bufferInLevel(1)->allStorages()) {
            const auto pixels = pixelsOf(*tile);
            all.insert(all.end(), pixels.begin(), pixels.end());
        }
        return all;
    }

    std::shared_ptr<TextImage> image = std::make_shared<TextImage>(144.0f);
    // Any layer a test makes without make() must be added here by hand, or teardown will not clean
    // it up.
    std::vector<std::shared_ptr<KivTextLayer>> layers;
};

TEST_F(KivTextLayerTest, GeometryEditsChangeTheMatrixAndFontSizes) {
    auto placed = KivTextLayer::makeWithString(image, text(QStringLiteral("At")), CGPointMake(10.4, 20.6));
    layers.push_back(placed);
    // The given point is rounded to whole units: 10.4 becomes 10 and 20.6 becomes 21.
    expectTransform(placed->textTransform(), CGAffineTransformMake(1, 0, 0, 1, 10, 21));

    // A free transform that doubles the size: sizes and width double, the matrix keeps rotation and translation.
    const double angle = 0.3;
    auto doubled = make(image, text(QStringLiteral("Big")), CGAffineTransformIdentity);
    doubled->properties()->setFloat(100, KivTextLayer::TextWidthKey);
    // Concatenation applies its left operand first, so the text is scaled, then turned, then
    // moved. The translation comes last and is therefore not doubled: it stays (30, 40).
    doubled->setTextTransform(CGAffineTransformConcat(
        CGAffineTransformConcat(CGAffineTransformMakeScale(2, 2), CGAffineTransformMakeRotation(angle)),
        CGAffineTransformMakeTranslation(30, 40)));
    // Moves the scale factor of 2 out of the matrix and into the text itself: size 24 becomes 48
    // and width 100 becomes 200. What remains must be a pure rotation and translation, or the text
    // would be drawn doubled twice.
    doubled->applyTransforming();
    EXPECT_FLOAT_EQ(fontSize(*doubled), 48.0f);
    EXPECT_FLOAT_EQ(doubled->textWidth(), 200.0f);
    expectTransform(doubled->textTransform(),
                    CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), CGAffineTransformMakeTranslation(30, 40)));

    // Resizing the image by (2, 1) at the same resolution: sizes stay, the matrix takes the horizontal ratio.
    auto resized = make(image, text(QStringLiteral("Wide")), CGAffineTransformMake(1, 0, 0, 1, 15, 7));
    resized->resizeWithScale(CGSizeMake(2, 1), 144);
    EXPECT_FLOAT_EQ(fontSize(*resized), 24.0f);
    // The ratio multiplies the translation as well as the scale: tx goes from 15 to 30, while ty
    // stays 7 because the vertical ratio is 1.
    expectTransform(resized->textTransform(), CGAffineTransformMake(2, 0, 0, 1, 30, 7));

    // Offsetting a rotated layer moves it in the document.
    auto rotated = make(image, text(QStringLiteral("Turn")), CGAffineTransformMake(0, 1, -1, 0, 300, 50));
    const CGRect before = rotated->renderBoundsInDocumentSpace();
    // The matrix is a quarter turn, so an offset taken along the layer's own axes would move it
    // vertically. The checks demand a purely horizontal move of 100.
    rotated->offsetBy(CGPointMake(-100, 0));
    const CGRect after = rotated->renderBoundsInDocumentSpace();
    EXPECT_DOUBLE_EQ(after.origin.x, before.origin.x - 100);
    EXPECT_DOUBLE_EQ(after.origin.y, before.origin.y);

    // Reset keeps the centre and drops the rotation.
    const CGRect shown = rotated->renderBoundsInDocumentSpace();
    rotated->resetTransform();
    const CGAffineTransform reset = rotated->textTransform();
    EXPECT_EQ(reset.a, 1);
    EXPECT_EQ(reset.b, 0);
    const CGRect now = rotated->renderBoundsInDocumentSpace();
    // Turning the text upright swaps the width and height of its box, so the origins differ and
    // only the midpoints can be compared.
    EXPECT_NEAR(CGRectGetMidX(now), CGRectGetMidX(shown), 1.5);
    EXPECT_NEAR(CGRectGetMidY(now), CGRectGetMidY(shown), 1.5);
}

TEST_F(KivTextLayerTest, TheBufferHoldsTheTextAndTypingHidesIt) {
    auto layer = make(image, text(QStringLiteral("Visible text"), QStringLiteral("DejaVuSans"), 40),
                      CGAffineTransformMakeTranslation(20, 30));
    const auto buffer = layer->contentNode()->mipmapBuffer();
    ASSERT_TRUE(buffer);
    // At this size the buffer covers exactly the bounds of the drawn text. That equality ends once
    // the size limit cuts in, as the next test shows.
    EXPECT_TRUE(CGRectEqualToRect(buffer->rectInDocumentSpace(), layer->renderBoundsInDocumentSpace()));
    EXPECT_GT(inkPixels(*layer), 500u);
    image->typing = true;
    // While the document is typing the layer must draw nothing, so that its text does not appear
    // beneath the text being edited.
    layer->updateTyping();
    EXPECT_EQ(inkPixels(*layer), 0u);
    image->typing = false;
    layer->setTypingTextOffset(CGPointMake(5, -3));
    // Folds the offset into the matrix, (20, 30) plus (5, -3) giving (25, 27), and clears it. Were
    // it left in place, a second call would move the text again.
    layer->updateTransformFromTypingOffset();
    layer->updateTyping();
    expectTransform(layer->textTransform(), CGAffineTransformMakeTranslation(25, 27));
    EXPECT_EQ(layer->typingTextOffset().x, 0);
    EXPECT_GT(inkPixels(*layer), 500u);
}

// No font size asks for a buffer beyond the storage's limit.
TEST_F(KivTextLayerTest, TheBufferStaysWithinTheImageSizeLimit) {
    // The limit belongs to the shared manager and is set before the layer exists, so it applies to
    // whatever buffer the layer makes.
    KivStorageManager::sharedInstance().setMaxImageSize(512);
    auto layer = make(image, text(QStringLiteral("Huge"), QStringLiteral("DejaVuSans"), 3000), CGAffineTransformIdentity);
    const CGRect rect = layer->contentNode()->mipmapBuffer()->rectInDocumentSpace();
    EXPECT_LE(rect.size.width, 512);
    EXPECT_LE(rect.size.height, 512);
    // Only the buffer is limited. The layer still reports the full extent of its text, so the two
    // rectangles must not be taken for the same thing here.
    EXPECT_GT(layer->renderBoundsInDocumentSpace().size.width, 512);
}

TEST_F(KivTextLayerTest, BlankTypingChangesNothingAndEditsUndo) {
    auto layer = make(image, text(QStringLiteral("Before")), CGAffineTransformIdentity);
    // Spaces, newlines and tabs alone count as no text. Applying them keeps the old string and
    // leaves the undo stack empty, which also shows that making the layer recorded nothing.
    layer->setTypingString(text(QStringLiteral(" \n\t ")));
    layer->applyTyping();
    EXPECT_EQ(layer->string().string, QStringLiteral("Before"));
    EXPECT_FALSE(image->undoManager()->canUndo());
    layer->setTypingString(text(QStringLiteral("After")));
    layer->setTypingTextWidth(120);
    layer->applyTyping();
    EXPECT_EQ(layer->string().string, QStringLiteral("After"));
    EXPECT_FLOAT_EQ(layer->textWidth(), 120.0f);
    // A single undo is enough to bring back the old string, although the text and the width were
    // changed together.
    image->undoManager()->undo();
    EXPECT_EQ(layer->string().string, QStringLiteral("Before"));
}

TEST_F(KivTextLayerTest, ReopenedLayersKeepTextAndTransformAndReportAMissingFontOnce) {
    // A true rotation, since 0.8² + 0.6² = 1, with fractional offsets. Saving and reopening must
    // keep 12.5 and 40.25 as they are, unlike makeWithString, which rounds its point.
    const CGAffineTransform t1 = CGAffineTransformMake(0.8, 0.6, -0.6, 0.8, 12.5, 40.25);
    const CGAffineTransform t2 = CGAffineTransformMakeTranslation(100, 200);
    auto first = make(image, text(QStringLiteral("First"), QStringLiteral("DejaVuSans"), 30), t1);
    auto second = make(image, text(QStringLiteral("Second"), QStringLiteral("DejaVuSans"), 20), t2);
    // Only the string entry is replaced below, so the matrix read back later is the one these
    // layers really wrote.
    QVariantMap entries[2] = {first->dictionaryValue(), second->dictionaryValue()};
    // Written where a font was installed that this machine lacks.
    entries[0].insert(QStringLiteral("string"),
                      jsonDict(text(QStringLiteral("First"), QStringLiteral("NoSuchFont-Bold"), 30)).toVariantMap());
    entries[1].insert(QStringLiteral("string"),
                      jsonDict(text(QStringLiteral("Second"), QStringLiteral("NoSuchFont-Bold"), 20)).toVariantMap());
    for (QVariantMap& entry : entries) {
        EXPECT_EQ(entry.value(QStringLiteral("type")).toString(), QStringLiteral("text"));
        EXPECT_EQ(entry.value(QStringLiteral("format")).toString(), QStringLiteral("json"));
    }
    auto reopenedImage = std::make_shared<TextImage>(144.0f);
    // Set before the layers are read, so that their report has an earlier error to wrap.
    reopenedImage->setDocumentError(MVDocumentError(MVDocumentErrorMissingLayerFile));
    auto a = KivMerger::makeWithDictionary<KivTextLayer>(entries[0], reopenedImage);
    auto b = KivMerger::makeWithDictionary<KivTextLayer>(entries[1], reopenedImage);
    layers.push_back(a);
    layers.push_back(b);
    EXPECT_EQ(a->string().string, QStringLiteral("First"));
    EXPECT_EQ(b->string().string, QStringLiteral("Second"));
    expectTransform(a->textTransform(), t1);
    expectTransform(b->textTransform(), t2);
    EXPECT_FLOAT_EQ(fontSize(*a), 30.0f);
    // The font keeps its name (drawn with the default one; see below).
    EXPECT_EQ(KivTextAttribute::fontName(fontsInRange(a->string(), 0, 1).value(0)), QStringLiteral("NoSuchFont-Bold"));
    const Error error = reopenedImage->documentError();
    EXPECT_EQ(error.code(), MVDocumentErrorMissingFontFiles);
    // Both layers lack the same font, yet the name is listed once. The second report must also not
    // nest inside the first, since the error directly beneath has to be the original one.
    EXPECT_EQ(KivTextLayer::extractMissingFontsFromError(error), QStringList{QStringLiteral("NoSuchFont-Bold")});
    // The earlier error of the image stays beneath the report.
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->code(), MVDocumentErrorMissingLayerFile);
}

// A font this system lacks keeps its name through every save, read first from
// legacy RTF or from the JSON form, and is drawn as the default font draws.
TEST_F(KivTextLayerTest, AMissingFontKeepsItsNameThroughEverySave) {
    const QString missing = QStringLiteral("NoSuchFont-Bold");
    // Starting from a real layer's dictionary supplies the other entries a reader needs, so only
    // the format and the string have to be replaced.
    QVariantMap rtf = make(image, text(QStringLiteral("Kept")), CGAffineTransformIdentity)->dictionaryValue();
    rtf.insert(QStringLiteral("format"), QStringLiteral("rtf"));
    // RTF gives font sizes in half points, so fs60 means 30, the size used in the JSON form and in
    // the reference layer.
    rtf.insert(QStringLiteral("string"), QStringLiteral(R"({\rtf1{\fonttbl\f0\fnil\fcharset0 NoSuchFont-Bold;}\f0\fs60 Kept})"));
    QVariantMap json = rtf;
    json.insert(QStringLiteral("format"), QStringLiteral("json"));
    json.insert(QStringLiteral("string"), jsonDict(text(QStringLiteral("Kept"), missing, 30)).toVariantMap());
    const auto drawnWithTheDefault = make(image, text(QStringLiteral("Kept"), KivFontManager::defaultKivFontName(), 30),
                                          CGAffineTransformIdentity);
    for (const QVariantMap& first : {rtf, json}) {
        SCOPED_TRACE(first.value(QStringLiteral("format")).toString().toStdString());
        QVariantMap entry = first;
        // The first pass reads the prepared entry and the later ones read what the previous pass
        // wrote. A name lost or replaced on saving would therefore show up in the next round.
        for (int save = 1; save <= 3; ++save) {
            auto layer = KivMerger::makeWithDictionary<KivTextLayer>(entry, image);
            ASSERT_TRUE(layer);
            layers.push_back(layer);
            EXPECT_EQ(KivTextAttribute::fontName(fontsInRange(layer->string(), 0, 4).value(0)), missing) << save;
            EXPECT_FLOAT_EQ(fontSize(*layer), 30.0f);
            // The stored name and the font used for drawing are separate: the name must survive
            // while the pixels match those of the default font.
            EXPECT_EQ(layerPixels(*layer), layerPixels(*drawnWithTheDefault)) << save;
            entry = layer->dictionaryValue();
            // The list of fonts must name the missing one, not the default that stood in for it
            // when drawing.
            EXPECT_EQ(entry.value(QStringLiteral("fonts")).toList(), QVariantList{missing}) << save;
        }
    }
}

TEST_F(KivTextLayerTest, AnUnreadableEntryIsWrittenBackUnchanged) {
    // The format is one the layer cannot read. Reading still yields a layer, which keeps the whole
    // dictionary and returns it with nothing added or dropped, while the image gets a corrupted
    // document error.
    const QVariantMap entry{{QStringLiteral("type"), QStringLiteral("text")},
                            {QStringLiteral("identifier"), QStringLiteral("abc-123")},
                            {QStringLiteral("format"), QStringLiteral("future")},
                            {QStringLiteral("string"), QStringLiteral("opaque payload")},
                            {QStringLiteral("a"), 1.0}};
    auto layer = KivMerger::makeWithDictionary<KivTextLayer>(entry, image);
    layers.push_back(layer);
    EXPECT_TRUE(layer->isUnreadable());
    EXPECT_EQ(layer->dictionaryValue(), entry);
    EXPECT_EQ(image->documentError().code(), MVDocumentErrorCorruptedDocument);
    // Edited, it becomes an ordinary text layer.
    layer->setStringAndTransform(text(QStringLiteral("New")), CGAffineTransformIdentity);
    EXPECT_EQ(layer->dictionaryValue().value(QStringLiteral("format")).toString(), QStringLiteral("json"));
}

}  // namespace
