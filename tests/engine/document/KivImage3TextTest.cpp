/*
 * Exercises text layers inside a whole document: adding, typing, resizing, transforming, hit
 * testing, and saving and opening again. Pictures are checked by drawing the same string and
 * matrix with the render operation on the CPU and comparing that with the document's composite,
 * after both have had the colour of fully transparent pixels cleared. Edits are checked through
 * the undo manager as well, by the number of steps, their titles and what undo brings back.
 * Documents opened by a test are kept in a shared list, which is cleaned up before the main
 * document's teardown.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivTextLayer.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/text/KivFontManager.h"
#include "engine/text/KivRenderTextOperation.h"
#include "engine/text/KivTextAttribute.h"
#include "engine/text/NSAttributedStringAdditions.h"
#include "foundation/MVDocumentError.h"
#include "platform/NotificationCenter.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Goes through JSON text and back, so a test sees only what a saved document could carry, not the
// live values of the dictionary.
QVariantMap viaJSON(const QVariantMap& dictionary) {
    return QJsonDocument::fromJson(QJsonDocument::fromVariant(dictionary).toJson()).toVariant().toMap();
}

// One run of DejaVu Sans (the default font's alias) in the colour.
AttributedString text(const QString& characters, float size = 24.0f, const QColor& color = Qt::black,
                      const QString& font = QStringLiteral("DejaVuSans")) {
    AttributedString string{characters, {}};
    QTextLayout::FormatRange range;
    range.start = 0;
    // The length is in UTF-16 units, as QString counts them, so the one run covers the whole
    // string.
    range.length = int(characters.size());
    range.format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(font, size));
    range.format.setProperty(KivTextAttribute::ForegroundColor, color);
    string.attributes.append(range);
    return string;
}

// The composite within 2/255 of the operation's own whole-document drawing.
constexpr int kCompositeTolerance = 2;

// Each test starts with a document of 300 x 200, which the expected positions and matrices below
// rely on.
class KivImage3TextTest : public DocumentGraphTest {
protected:
    KivImage3TextTest() : DocumentGraphTest(CGSizeMake(300, 200)) {}

    // One font manager serves the whole suite, with a temporary directory of its own. It is a
    // shared instance, so it is taken away again when the suite ends.
    static void SetUpTestSuite() {
        KivFontManager::setSharedInstance(std::make_shared<KivFontManager>(
            KivFontManager::Sources{true, testsupport::makeTemporaryDirectory(), QString()}));
    }
    static void TearDownTestSuite() { KivFontManager::setSharedInstance(nullptr); }
    void TearDown() override {
        // Reopened documents are released first, while what the base class set up still exists.
        for (const auto& other : opened) other->cleanup();
        opened.clear();
        DocumentGraphTest::TearDown();
    }

    // Where nothing is, no colour counts.
    static std::vector<uint8_t> withoutHiddenColour(std::vector<uint8_t> pixels) {
        // Four bytes make a pixel, with alpha last. Two renderings may leave different colours
        // under zero alpha, which would count as a difference although nothing is visible. Only
        // alpha 0 is cleared; a pixel of alpha 1 keeps its colour. An empty vector passes through
        // untouched.
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (pixels[i + 3] == 0) std::fill_n(pixels.begin() + std::ptrdiff_t(i), 3, 0);
        return pixels;
    }
    // The document's composite.
    static std::vector<uint8_t> composite(KivImage3& document) {
        // The pixels are copied out before the storage is cleaned up. Without a storage the result
        // is an empty vector.
        const auto storage = document.exportStorageWithAttachedCGImage(false);
        if (!storage) return {};
        auto pixels = pixelsOf(*storage);
        storage->cleanup();
        return withoutHiddenColour(std::move(pixels));
    }
    // The text drawn on the CPU by the render operation into one tile of the whole document.
    std::vector<uint8_t> reference(const AttributedString& string, CGAffineTransform transform,
                                   float textWidth = 0.0f) const {
        auto op = KivRenderTextOperation::createOperation();
        op->setAttributedString(string);
        // The resolution turns point sizes into pixels, so it has to be the document's own for the
        // drawing to match the composite.
        op->setParameter(int(image->properties()->floatForKey(QStringLiteral("resolution"))), QStringLiteral("ppi"));
        op->setParameter(false, QStringLiteral("hidden"));
        op->setParameter(transform.a, QStringLiteral("transformA"));
        op->setParameter(transform.b, QStringLiteral("transformB"));
        op->setParameter(transform.c, QStringLiteral("transformC"));
        op->setParameter(transform.d, QStringLiteral("transformD"));
        op->setParameter(transform.tx, QStringLiteral("transformTx"));
        op->setParameter(transform.ty, QStringLiteral("transformTy"));
        // A width of 0 is what a layer has until one is typed, hence the default of this helper.
        op->setParameter(textWidth, QStringLiteral("textWidth"));
        const CGSize size = image->size();
        auto storage = KivStorage2::initWithSize(size, std::nullopt, 5);
        storage->allocRAM();
        // The storage covers the whole document, so document coordinates and pixel positions
        // agree.
        storage->setRectInDocumentSpace(CGRectMake(0, 0, size.width, size.height));
        // Rows are cleared one by one because bytesPerRow may be larger than the width * 4 bytes
        // in use. Pixels the text does not touch are then known to be transparent.
        for (int y = 0; y < storage->height(); ++y)
            std::memset(storage->data8() + std::ptrdiff_t(y) * storage->bytesPerRow(), 0,
                        std::size_t(storage->width() * 4));
        op->setOutputStorage(storage);
        op->processCPU();
        // The operation lets go of the storage before it is read and cleaned up.
        op->setOutputStorage(nullptr);
        auto pixels = pixelsOf(*storage);
        storage->cleanup();
        return withoutHiddenColour(std::move(pixels));
    }
    // Null when the active layer is not a text layer.
    std::shared_ptr<KivTextLayer> activeText() const {
        return std::dynamic_pointer_cast<KivTextLayer>(image->textTypeActiveLayer());
    }

    // A test adds a reopened document here before its first assertion on it, so a failed ASSERT,
    // which leaves the test early, does not skip the cleanup.
    std::vector<std::shared_ptr<KivImage3>> opened;
};

TEST_F(KivImage3TextTest, AnAddedTextLayerComposesUndoesAndReopens) {
    const AttributedString hello = text(QStringLiteral("Hello"), 30, QColor(200, 40, 20));
    const auto layer = image->addTextLayerWithString(hello, CGPointMake(20.4, 30.6));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->name(), QStringLiteral("Hello"));
    EXPECT_EQ(image->activeLayer(), layer);
    EXPECT_EQ(undoTitle(*image->undoManager()), std::optional<QString>(QStringLiteral("Add Text Layer")));
    // The position is rounded to whole pixels: 20.4 becomes 20 and 30.6 becomes 31.
    const CGAffineTransform placed = CGAffineTransformMakeTranslation(20, 31);
    const auto expected = reference(hello, placed);
    // Guards against a blank reference, which a blank composite would match. With the colour (200,
    // 40, 20) only the red and alpha bytes can exceed 128, so more than 400 of them means that
    // glyphs were really drawn.
    ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](uint8_t b) { return b > 128; }), 400);
    const int w = int(image->size().width), h = int(image->size().height);
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(*image), expected, w, h, 4, kCompositeTolerance));

    image->undoManager()->undo();
    EXPECT_TRUE(image->allContentMergers().empty());
    image->undoManager()->redo();
    ASSERT_EQ(image->allContentMergers().size(), 1u);
    // Redo has to bring back the picture too, not just an entry in the layer list.
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(*image), expected, w, h, 4, kCompositeTolerance));

    // Saved and opened again: the same text, transform and picture.
    Error error;
    auto reopened = KivImage3::initWithDictionary(viaJSON(image->dictionaryValue()), QUrl(), &error);
    opened.push_back(reopened);
    ASSERT_TRUE(reopened && reopened->rootLayers());
    EXPECT_FALSE(reopened->error().has_value());
    const auto layers = reopened->allContentMergers();
    ASSERT_EQ(layers.size(), 1u);
    const auto read = std::dynamic_pointer_cast<KivTextLayer>(layers.front());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->string().string, QStringLiteral("Hello"));
    EXPECT_EQ(read->name(), QStringLiteral("Hello"));
    EXPECT_TRUE(CGAffineTransformEqualToTransform(read->textTransform(), placed));
    // The graph of the reopened document is connected here, before its composite is taken.
    reopened->updateGraph();
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(*reopened), expected, w, h, 4, kCompositeTolerance));
}

TEST_F(KivImage3TextTest, TypingAppliesAsOneStepThatRenamesAndMovesTheLayer) {
    int endRequests = 0;
    NotificationCenter::defaultCenter()->addObserver(&endRequests, KivImage3::TextToolEndEditingRequestNotification,
                                                     nullptr, [&](const Notification&) { ++endRequests; });
    const auto layer = image->addTextLayerAndStartTypingWithString(text(QStringLiteral("Text")), CGPointMake(10, 10));
    ASSERT_TRUE(layer);
    EXPECT_TRUE(image->isTyping());
    EXPECT_TRUE(image->isEditingInProgress());
    EXPECT_EQ(activeText(), layer);
    // While typing the layer leaves the composite to the editing view.
    const int w = int(image->size().width), h = int(image->size().height);
    // The tolerance is 0 below: a single visible pixel of the text would mean that it is drawn
    // twice while the editing view shows it.
    const std::vector<uint8_t> clear(std::size_t(w * h * 4), 0);
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(*image), clear, w, h, 4, 0));
    // Taken after the layer was added, so that only the typing is counted.
    const std::size_t steps = image->undoManager()->undoCount();

    const AttributedString typed = text(QStringLiteral("First line\nand the second one"), 20);
    // The typing values are separate from the layer's own string, width and matrix and reach them
    // when the typing is applied.
    layer->setTypingString(typed);
    layer->setTypingTextWidth(150);
    layer->setTypingTextOffset(CGPointMake(5, -3));
    // Applying comes before ending, since the end closes the typing session whose values are being
    // stored.
    image->applyTypingWithUndoTitle(QStringLiteral("Edit Text"));
    image->endTyping();
    EXPECT_FALSE(image->isTyping());
    EXPECT_EQ(endRequests, 1);
    // String, name, width and position change together as one step, so one undo below takes all of
    // them back.
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), std::optional<QString>(QStringLiteral("Edit Text")));
    EXPECT_EQ(layer->string().string, typed.string);
    // The line break becomes a space and the name stops after 20 units, in the middle of "second".
    EXPECT_EQ(layer->name(), QStringLiteral("First line and the s"));
    EXPECT_FLOAT_EQ(layer->textWidth(), 150.0f);
    // The layer stood at (10, 10) and the typed offset is (5, -3), which gives (15, 7).
    EXPECT_TRUE(CGAffineTransformEqualToTransform(layer->textTransform(), CGAffineTransformMakeTranslation(15, 7)));
    // The offset is now part of the matrix, so it returns to zero and is not added a second time.
    EXPECT_TRUE(CGPointEqualToPoint(layer->typingTextOffset(), CGPointMake(0, 0)));
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(*image), reference(typed, layer->textTransform(), 150), w, h, 4,
                                            kCompositeTolerance));

    image->undoManager()->undo();
    EXPECT_EQ(layer->string().string, QStringLiteral("Text"));
    EXPECT_EQ(layer->name(), QStringLiteral("Text"));
    EXPECT_FLOAT_EQ(layer->textWidth(), 0.0f);
    image->undoManager()->redo();
    EXPECT_EQ(layer->string().string, typed.string);
    EXPECT_EQ(layer->name(), QStringLiteral("First line and the s"));

    // Blank typing records nothing and changes nothing.
    const std::size_t after = image->undoManager()->undoCount();
    const std::optional<QString> title = undoTitle(*image->undoManager());
    image->startTyping();
    // Spaces and line breaks alone count as blank, so the string typed earlier stays.
    layer->setTypingString(text(QStringLiteral("  \n ")));
    image->applyTypingWithUndoTitle(QStringLiteral("Edit Text"));
    image->endTyping();
    EXPECT_EQ(image->undoManager()->undoCount(), after);
    EXPECT_EQ(undoTitle(*image->undoManager()), title);
    EXPECT_EQ(layer->string().string, typed.string);
    NotificationCenter::defaultCenter()->removeObserver(&endRequests);
}

TEST_F(KivImage3TextTest, ResizingTheImageLaysTheTextOutAgain) {
    const auto layer = image->addTextLayerWithString(text(QStringLiteral("Wide"), 30), CGPointMake(10, 20));
    ASSERT_TRUE(layer);
    const float resolution = image->properties()->floatForKey(QStringLiteral("resolution"));
    // Twice as wide at the same resolution: the same font size, the matrix stretched.
    image->resizeTo(CGSizeMake(600, 200), 1, int(resolution));
    // The width grows from 300 to 600 and the height stays, so x doubles in the scale and in the
    // offset: (10, 20) becomes (20, 20).
    EXPECT_TRUE(CGAffineTransformEqualToTransform(layer->textTransform(), CGAffineTransformMake(2, 0, 0, 1, 20, 20)));
    EXPECT_FLOAT_EQ(KivTextAttribute::fontSize(fontsInRange(layer->string(), 0, 1).value(0)), 30.0f);
    // Twice as large at twice the resolution: the glyphs keep their size in points.
    image->resizeTo(CGSizeMake(1200, 400), 1, int(2 * resolution));
    EXPECT_FLOAT_EQ(KivTextAttribute::fontSize(fontsInRange(layer->string(), 0, 1).value(0)), 30.0f);
    // The image doubles both ways, but at twice the resolution a 30-point glyph already covers
    // twice the pixels. The scale therefore stays (2, 1), and only the offset doubles, from (20,
    // 20) to (40, 40).
    EXPECT_TRUE(CGAffineTransformEqualToTransform(layer->textTransform(), CGAffineTransformMake(2, 0, 0, 1, 40, 40)));
    // Each resize is a step of its own, so two undos lead back to the first matrix.
    image->undoManager()->undo();
    image->undoManager()->undo();
    EXPECT_TRUE(CGAffineTransformEqualToTransform(layer->textTransform(), CGAffineTransformMakeTranslation(10, 20)));
    EXPECT_FLOAT_EQ(KivTextAttribute::fontSize(fontsInRange(layer->string(), 0, 1).value(0)), 30.0f);
}

TEST_F(KivImage3TextTest, LayerNamesAreCutWithoutSplittingACharacter) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    // The limit is 20 UTF-16 units. "nineteen characters" has 19, so the emoji would fill units 20
    // and 21 and is dropped whole. "eighteen character" has 18, so the emoji just fits and only
    // the x goes.
    const struct {
        QString text;
        QString name;
    } cases[] = {
        {QStringLiteral("Short"), QStringLiteral("Short")},
        {QStringLiteral("a\nb"), QStringLiteral("a b")},
        {QStringLiteral("exactly twenty units"), QStringLiteral("exactly twenty units")},
        {QStringLiteral("twenty-one characters"), QStringLiteral("twenty-one character")},
        {QStringLiteral("nineteen characters") + emoji, QStringLiteral("nineteen characters")},
        {QStringLiteral("eighteen character") + emoji + QStringLiteral("x"),
         QStringLiteral("eighteen character") + emoji},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(KivImage3::layerNameFromString(AttributedString{c.text, {}}), c.name);
    }
}

TEST_F(KivImage3TextTest, TwoLayersNamingAMissingFontReopenWithOneReport) {
    const auto first = image->addTextLayerWithString(text(QStringLiteral("One"), 30), CGPointMake(5, 5));
    const auto second = image->addTextLayerWithString(text(QStringLiteral("Two"), 20), CGPointMake(50, 80));
    ASSERT_TRUE(first && second);
    QVariantMap description = viaJSON(image->dictionaryValue());
    // Both written where a font was installed that this machine lacks.
    QString json = QString::fromUtf8(QJsonDocument::fromVariant(description).toJson());
    // The name is replaced in the JSON text, which changes it in both layers at once.
    json.replace(QStringLiteral("DejaVuSans"), QStringLiteral("Missing-Face"));
    description = QJsonDocument::fromJson(json.toUtf8()).toVariant().toMap();
    Error error;
    auto reopened = KivImage3::initWithDictionary(description, QUrl(), &error);
    opened.push_back(reopened);
    ASSERT_TRUE(reopened && reopened->rootLayers());
    // The missing font is reported on the document, which still opens with its layers.
    ASSERT_TRUE(reopened->error().has_value());
    EXPECT_EQ(reopened->error()->code(), MVDocumentErrorMissingFontFiles);
    // Two layers name the font, but the list holds it once.
    EXPECT_EQ(KivTextLayer::extractMissingFontsFromError(*reopened->error()),
              QStringList{QStringLiteral("Missing-Face")});
    const auto layers = reopened->allContentMergers();
    ASSERT_EQ(layers.size(), 2u);
    for (const auto& merger : layers) {
        const auto layer = std::dynamic_pointer_cast<KivTextLayer>(merger);
        ASSERT_TRUE(layer);
        // The layers keep the name of the missing font, not that of a substitute, so it is still
        // there to be saved again.
        EXPECT_EQ(KivTextAttribute::fontName(fontsInRange(layer->string(), 0, 1).value(0)),
                  QStringLiteral("Missing-Face"));
    }
}

TEST_F(KivImage3TextTest, TextLayersAreFoundWhereTheirTextIs) {
    const auto lower = image->addTextLayerWithString(text(QStringLiteral("MMMM"), 40), CGPointMake(10, 10));
    const auto upper = image->addTextLayerWithString(text(QStringLiteral("MMMM"), 40), CGPointMake(30, 10));
    ASSERT_TRUE(lower && upper);
    // The texts start at x 10 and x 30 and are wide enough that both cover this point.
    const CGPoint both = CGPointMake(60, 30);
    EXPECT_EQ(image->visibleTextLayersAtLocation(both).size(), 2u);
    EXPECT_EQ(image->activeOrTopmostVisibleTextLayerAtLocation(both), upper);
    image->activateMerger(lower);
    // The active layer wins over the one on top of it, but only where its own text is: the far
    // corner below gives null although lower is still active.
    EXPECT_EQ(image->activeOrTopmostVisibleTextLayerAtLocation(both), lower);
    EXPECT_EQ(image->activeOrTopmostVisibleTextLayerAtLocation(CGPointMake(290, 190)), nullptr);
}

// A text layer transformed alone is handed its own matrix: the preview lays
// the text out under the new one, the apply folds the scale into the font
// sizes as one step, and the selection follows by the change alone.
TEST_F(KivImage3TextTest, AFreeTransformOfATextLayerLaysItsTextOutAgain) {
    const auto layer = image->addTextLayerWithString(text(QStringLiteral("Turn"), 20), CGPointMake(40, 50));
    ASSERT_TRUE(layer);
    // The matrix before the change, a plain move by (40, 50), is needed later to work out how far
    // the selection should follow.
    const CGAffineTransform before = layer->textTransform();
    image->selectable()->selectRectangle(CGRectMake(100, 40, 40, 30));
    const CGRect selected = image->selectable()->contentBoundsInDocumentSpace();

    image->startTransforming();
    EXPECT_TRUE(layer->transformDirect());
    EXPECT_EQ(image->currentPerspectiveTransform(), KivPerspectiveTransformMakeWithAffineTransform(before));
    // Twice the size, turned a little, moved.
    const CGAffineTransform turned = CGAffineTransformConcat(
        CGAffineTransformConcat(CGAffineTransformMakeScale(2, 2), CGAffineTransformMakeRotation(0.25)),
        CGAffineTransformMakeTranslation(60, 30));
    image->setTransformablePerspectiveTransform(KivPerspectiveTransformMakeWithAffineTransform(turned));
    // In the preview the layer holds the new matrix as it is, scale included.
    EXPECT_TRUE(CGAffineTransformEqualToTransform(layer->textTransform(), turned));
    // Counted after the preview, so the one step checked below comes from applying.
    const std::size_t steps = image->undoManager()->undoCount();
    image->applyTransformingWithUndoTitle(QStringLiteral("Transform"));
    image->endTransforming();
    EXPECT_FALSE(layer->transformDirect());
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), std::optional<QString>(QStringLiteral("Transform")));
    // The scale of 2 has gone into the font, 20 * 2 = 40, and the matrix keeps only the turn and
    // the move.
    EXPECT_FLOAT_EQ(KivTextAttribute::fontSize(fontsInRange(layer->string(), 0, 1).value(0)), 40.0f);
    const CGAffineTransform unit = layer->textTransform();
    const CGAffineTransform expected =
        CGAffineTransformConcat(CGAffineTransformMakeRotation(0.25), CGAffineTransformMakeTranslation(60, 30));
    // Taking the scale out of the matrix involves rounding, so the entries are compared within a
    // small tolerance instead of exactly.
    for (const auto& [got, want] : {std::pair{unit.a, expected.a}, {unit.b, expected.b}, {unit.c, expected.c},
                                    {unit.d, expected.d}, {unit.tx, expected.tx}, {unit.ty, expected.ty}})
        EXPECT_NEAR(got, want, 1e-9);
    const int w = int(image->size().width), h = int(image->size().height);
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(*image), reference(layer->string(), unit), w, h, 4,
                                            kCompositeTolerance));
    // The selection moved as the text did: by the change, not by the whole matrix.
    const CGAffineTransform change = CGAffineTransformConcat(CGAffineTransformInvert(before), turned);
    const CGRect moved = CGRectApplyAffineTransform(selected, change);
    const CGRect got = image->selectable()->contentBoundsInDocumentSpace();
    EXPECT_NEAR(CGRectGetMidX(got), CGRectGetMidX(moved), 1.5);
    EXPECT_NEAR(CGRectGetMidY(got), CGRectGetMidY(moved), 1.5);
    EXPECT_NEAR(got.size.width, moved.size.width, 3);

    image->undoManager()->undo();
    // The one undo restores the matrix, the font size and the selection together.
    EXPECT_TRUE(CGAffineTransformEqualToTransform(layer->textTransform(), before));
    EXPECT_FLOAT_EQ(KivTextAttribute::fontSize(fontsInRange(layer->string(), 0, 1).value(0)), 20.0f);
    EXPECT_EQ(image->selectable()->contentBoundsInDocumentSpace(), selected);

    // Cancelled: the transform comes back exactly and nothing is recorded.
    const std::size_t undone = image->undoManager()->undoCount();
    image->startTransforming();
    image->setTransformablePerspectiveTransform(KivPerspectiveTransformMakeWithAffineTransform(turned));
    // Ending without applying is what cancels the transform.
    image->endTransforming();
    EXPECT_TRUE(CGAffineTransformEqualToTransform(layer->textTransform(), before));
    EXPECT_EQ(image->undoManager()->undoCount(), undone);
}

// Text layers transformed with others take the change over their own transform.
TEST_F(KivImage3TextTest, TextLayersTransformedTogetherTakeTheChange) {
    const auto first = image->addTextLayerWithString(text(QStringLiteral("One")), CGPointMake(10, 20));
    const auto second = image->addTextLayerWithString(text(QStringLiteral("Two")), CGPointMake(120, 90));
    ASSERT_TRUE(first && second);
    first->select();
    second->select();
    image->startTransforming();
    // Two layers have no single matrix to hand over, so the transform starts from the identity and
    // describes only the change.
    EXPECT_FALSE(first->transformDirect());
    EXPECT_EQ(image->currentPerspectiveTransform(), KivPerspectiveTransformIdentity);
    const CGAffineTransform change = CGAffineTransformMakeRotation(0.5);
    image->setTransformablePerspectiveTransform(KivPerspectiveTransformMakeWithAffineTransform(change));
    // Each layer's own matrix applies first and the change after it, so the texts turn about the
    // document's origin and not about themselves. The first layer's offset (10, 20) ends up at
    // about (-0.8, 22.3).
    EXPECT_TRUE(CGAffineTransformEqualToTransform(first->textTransform(),
                                                  CGAffineTransformConcat(CGAffineTransformMakeTranslation(10, 20), change)));
    EXPECT_TRUE(CGAffineTransformEqualToTransform(second->textTransform(),
                                                  CGAffineTransformConcat(CGAffineTransformMakeTranslation(120, 90), change)));
    image->applyTransformingWithUndoTitle(QStringLiteral("Transform"));
    image->endTransforming();
    // A pure turn has no scale to move into the font, so applying leaves the previewed matrix as
    // it was.
    EXPECT_TRUE(CGAffineTransformEqualToTransform(second->textTransform(),
                                                  CGAffineTransformConcat(CGAffineTransformMakeTranslation(120, 90), change)));
    // Both layers were changed in one step, and a single undo puts both back.
    image->undoManager()->undo();
    EXPECT_TRUE(CGAffineTransformEqualToTransform(first->textTransform(), CGAffineTransformMakeTranslation(10, 20)));
    EXPECT_TRUE(CGAffineTransformEqualToTransform(second->textTransform(), CGAffineTransformMakeTranslation(120, 90)));
}

}  // namespace
