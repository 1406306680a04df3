/*
 * Runs the copy, cut, clear, fill, paste and inpaint commands of an image document against an
 * in-memory clipboard. The fixture hands the engine that clipboard, a way to find the active image
 * and an observer that records alert titles, and takes them back after each test. A test paints
 * layers, calls a command, then decodes the PNG it left or reads the layer's own pixels. Undo
 * counts and titles show what a command registered, and the list of alerts shows what it refused.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivLayer3.h"
#include "engine/document/KivPasteboard.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"
#include "platform/NotificationCenter.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <cmath>
#include <map>

namespace {

// The desktop clipboard as the tests see it: representations by type.
class FakePasteboard : public KivPasteboard {
public:
    // The map sorts by type name, so the order in which a writer listed its representations is
    // lost here. A reader's preference for one format has to come from the reader itself.
    QStringList types() const override {
        QStringList list;
        for (const auto& [type, data] : items) list << type;
        return list;
    }
    // An absent type gives an empty array, which pastedPNG() decodes to a null image of size 0 ×
    // 0, so a missing PNG fails the size checks.
    QByteArray dataForType(const QString& type) const override {
        const auto found = items.find(type);
        return found == items.end() ? QByteArray() : found->second;
    }
    bool hasStrings() const override { return false; }
    // Replaces the whole content, as a new copy does on a desktop. If a type occurs twice the
    // later data wins, and the call counts as one write even when the list is empty.
    void setItem(const std::vector<Representation>& representations) override {
        items.clear();
        for (const auto& [type, data] : representations) items[type] = data;
        ++writes;
    }

    // Open to the tests, which assign it directly to play another program's copy. That route
    // leaves the write count alone, so the count shows the engine's writes.
    std::map<QString, QByteArray> items;
    int writes = 0;
};

// A missing colour becomes an empty list, which compares unequal to an expected four numbers
// instead of being dereferenced. Halves round up: 0.5 * 255 = 127.5 gives 128.
QList<int> bytesOf(const std::optional<Color>& color) {
    if (!color) return {};
    return {int(std::lround(color->red() * 255)), int(std::lround(color->green() * 255)),
            int(std::lround(color->blue() * 255)), int(std::lround(color->alpha() * 255))};
}

// PNG is lossless, so the colours read after a paste can be compared exactly.
QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class KivImage3PasteboardTest : public DocumentGraphTest {
protected:
    // The size is a parameter so that a derived fixture can ask for a larger canvas; 40 × 40 keeps
    // the expected offsets easy to work out by hand.
    explicit KivImage3PasteboardTest(CGSize size = CGSizeMake(40, 40)) : DocumentGraphTest(size) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        resetUndoDetailsState();
        // The lambda reads the member at each call instead of holding a copy of the pointer, so it
        // follows the fixture's current image.
        KivActiveImage::setSource([this]() -> std::shared_ptr<KivPropertiesImage> { return image; });
        pasteboard = std::make_shared<FakePasteboard>();
        KivPasteboard::setGeneralPasteboard(pasteboard);
        // Alerts and progress requests go into one list in the order they are posted, so a test
        // that expects no alerts also fails on a progress request.
        for (const QString& name : {KivShowAlertRequestNotification, KivShowProgressRequestNotification})
            NotificationCenter::defaultCenter()->addObserver(this, name, nullptr, [this](const Notification& n) {
                // A request without a title still adds an empty string, so it counts in the size
                // of the list.
                alerts << n.object().toMap().value(QStringLiteral("title")).toString();
            });
    }
    void TearDown() override {
        // The observer and the image source both capture this fixture, so they are withdrawn while
        // it is still whole and before the base class tears down.
        NotificationCenter::defaultCenter()->removeObserver(this);
        KivPasteboard::setGeneralPasteboard(nullptr);
        KivActiveImage::reset();
        resetUndoDetailsState();
        DocumentGraphTest::TearDown();
    }

    // A raster layer, opaque in the colour inside the rectangle, on top of the
    // root and active.
    std::shared_ptr<KivLayer3> paintedLayer(const QString& name, CGRect painted, const Color& color) {
        auto layer = KivLayer3::initWithImage(image);
        // Level 1 is addressed in document pixels, so the rectangle here and the points given to
        // pixel() use the same coordinates.
        fillWithColor(*layer->contentBuffer()->bufferInLevel(1), color, painted);
        layer->setNameQuiet(name);
        // The index equal to the current count puts the layer above those already there, so a
        // later call covers an earlier one.
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
        return layer;
    }
    static QList<int> pixel(const std::shared_ptr<KivLayer3>& layer, CGPoint point) {
        // Reads the layer's own buffer and not the composite, so layers above or below do not
        // affect the answer.
        return bytesOf(layer->contentBuffer()->bufferInLevel(1)->colorAtLocation(point));
    }
    QImage pastedPNG() const { return QImage::fromData(pasteboard->dataForType(KivPasteboard::PNGType), "PNG"); }

    std::shared_ptr<FakePasteboard> pasteboard;
    QStringList alerts;
};

const Color kRed = Color::colorWithRed(1, 0, 0, 1);
const Color kBlue = Color::colorWithRed(0, 0, 1, 1);

TEST_F(KivImage3PasteboardTest, CopyTakesTheSelectedLayerInsideTheSelectionTrimmedOrNot) {
    paintedLayer("Red", CGRectMake(0, 0, 40, 40), kRed);
    // Painted last, so this is the active layer that a plain copy takes. It covers x 10 to 15 and
    // y 10 to 13, with red on all sides.
    const auto blue = paintedLayer("Blue", CGRectMake(10, 10, 6, 4), kBlue);
    // Without a selection: the layer alone, trimmed to its pixels or whole.
    image->editCopy();
    QImage copied = pastedPNG();
    ASSERT_EQ(copied.size(), QSize(6, 4));
    EXPECT_EQ(copied.pixelColor(0, 0), QColor(0, 0, 255));
    image->editCopyUntrimmed();
    // With neither a selection nor trimming to cut it down, the copy has the size of the canvas,
    // although the layer holds 6 × 4 painted pixels.
    EXPECT_EQ(pastedPNG().size(), QSize(40, 40));
    // Merged: what is seen, red around the blue.
    image->editCopyMerged();
    copied = pastedPNG();
    ASSERT_EQ(copied.size(), QSize(40, 40));
    EXPECT_EQ(copied.pixelColor(0, 0), QColor(255, 0, 0));

    // A selection crops to its bounds, and the bitmap holds the same picture.
    image->selectable()->selectRectangle(CGRectMake(12, 8, 10, 10));
    image->editCopyUntrimmed();
    copied = pastedPNG();
    ASSERT_EQ(copied.size(), QSize(10, 10));
    EXPECT_EQ(copied.pixelColor(0, 2).alpha(), 255);  // (12, 10) is blue
    EXPECT_EQ(copied.pixelColor(0, 0).alpha(), 0);    // (12, 8) holds nothing
    image->editCopyMerged();
    EXPECT_EQ(pastedPNG().size(), QSize(10, 10));
    // The selection spans x 12 to 21 and y 8 to 17, the blue x 10 to 15 and y 10 to 13. They share
    // x 12 to 15 and y 10 to 13, which makes 4 × 4.
    image->editCopy();
    EXPECT_EQ(pastedPNG().size(), QSize(4, 4)) << "the blue inside the selection";
    const QByteArray bmp = pasteboard->dataForType(KivPasteboard::BMPType);
    ASSERT_FALSE(bmp.isEmpty());
    // In a BMP file the width is a little-endian 32-bit number at byte 18: 14 bytes of file
    // header, then the 4-byte size of the info header.
    EXPECT_EQ(qFromLittleEndian<qint32>(bmp.constData() + 18), 4);

    // Only what the selection covers is taken: the corners outside a round one are clear.
    image->selectable()->selectEllipse(CGRectMake(20, 20, 20, 20), true);
    // Counted after the selection is made, so a step registered by selecting is not taken for one
    // made by the copy.
    const std::size_t steps = image->undoManager()->undoCount();
    image->editCopyMerged();
    copied = pastedPNG();
    ASSERT_EQ(copied.size(), QSize(20, 20));
    EXPECT_EQ(copied.pixelColor(0, 0).alpha(), 0);
    // Pixel (10, 10) of the copy is (30, 30) on the canvas, the middle of the ellipse and clear of
    // the blue, so the red layer shows.
    EXPECT_EQ(copied.pixelColor(10, 10), QColor(255, 0, 0));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(image->undoManager()->undoCount(), steps) << "copying changes nothing in the document";
    EXPECT_EQ(image->selectable()->viewMode(), KivSelectionViewModeMarchingAnts);
    EXPECT_TRUE(blue->isEnabled());
}

TEST_F(KivImage3PasteboardTest, CopyingAnEmptyAreaLeavesThePasteboardAsItWas) {
    paintedLayer("Red", CGRectMake(0, 0, 10, 10), kRed);
    // The red ends at x 9 and y 9 and the selection begins at 20, so nothing is left after
    // trimming.
    image->selectable()->selectRectangle(CGRectMake(20, 20, 8, 6));
    pasteboard->items = {{QStringLiteral("text/plain"), "before"}};
    image->editCopy();
    // The refusal has to come before the write: setItem() would have dropped the text that was
    // there.
    EXPECT_EQ(pasteboard->writes, 0);
    EXPECT_EQ(pasteboard->dataForType(QStringLiteral("text/plain")), "before");
    EXPECT_EQ(alerts, QStringList({"Select area with a content"}));
    // Untrimmed, the empty area itself is copied.
    image->editCopyUntrimmed();
    const QImage copied = pastedPNG();
    EXPECT_EQ(copied.size(), QSize(8, 6));
    EXPECT_EQ(copied.pixelColor(3, 3).alpha(), 0);
    // Still the one alert from the trimmed copy; the untrimmed copy of clear pixels adds none.
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(KivImage3PasteboardTest, WithoutASelectionMaskCopyTakesTheWholeLayer) {
    paintedLayer("Red", CGRectMake(4, 4, 5, 5), kRed);
    // A document with no selection object at all, as opposed to one whose selection is empty.
    // Cutting needs a selection, while copying falls back to the layer.
    image->setSelectable(nullptr);
    EXPECT_FALSE(image->editCanCut());
    EXPECT_TRUE(image->editCanCopy());
    image->editCopy();
    EXPECT_EQ(pastedPNG().size(), QSize(5, 5));
    // With no layer selected a plain copy has no source, but a merged copy takes the composite and
    // stays available.
    image->deselectLayers();
    EXPECT_FALSE(image->editCanCopy());
    EXPECT_TRUE(image->editCanCopyMerged());
}

TEST_F(KivImage3PasteboardTest, CutCopiesAndClearsTheSelectionAsOneStep) {
    const auto red = paintedLayer("Red", CGRectMake(0, 0, 40, 40), kRed);
    EXPECT_FALSE(image->editCanCut()) << "nothing selected";
    image->selectable()->selectRectangle(CGRectMake(5, 5, 10, 10));
    const std::size_t steps = image->undoManager()->undoCount();
    ASSERT_TRUE(image->editCanCut());
    image->editCut();
    EXPECT_EQ(pastedPNG().size(), QSize(10, 10));
    EXPECT_EQ(pastedPNG().pixelColor(4, 4), QColor(255, 0, 0));
    // Copying and clearing together register one step, so the single undo below brings the pixels
    // back.
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), "Cut");
    // Clearing takes the alpha to 0 and leaves the red in the colour channels, hence 255, 0, 0, 0
    // and not four zeros.
    EXPECT_EQ(pixel(red, CGPointMake(7, 7)), QList<int>({255, 0, 0, 0}));
    EXPECT_EQ(pixel(red, CGPointMake(20, 20)), QList<int>({255, 0, 0, 255}));
    image->undoManager()->undo();
    EXPECT_EQ(pixel(red, CGPointMake(7, 7)), QList<int>({255, 0, 0, 255}));
}

TEST_F(KivImage3PasteboardTest, ClearEmptiesTheSelectionOrTheWholeLayerAndFillsLayColourOver) {
    const auto red = paintedLayer("Red", CGRectMake(0, 0, 40, 40), kRed);
    // Nothing is selected here: unlike cutting, clearing is offered without a selection and then
    // applies to the whole layer.
    ASSERT_TRUE(image->editCanClear());
    image->editFillWithGray();
    EXPECT_EQ(undoTitle(*image->undoManager()), "Fill With 50% Gray");
    EXPECT_EQ(pixel(red, CGPointMake(30, 30)), QList<int>({128, 128, 128, 255}));
    // Brings the red back, which the check at (30, 5) below relies on to show that the white
    // stayed inside the selection.
    image->undoManager()->undo();

    image->selectable()->selectRectangle(CGRectMake(0, 0, 20, 40));
    image->editFillWithWhite();
    EXPECT_EQ(pixel(red, CGPointMake(5, 5)), QList<int>({255, 255, 255, 255}));
    EXPECT_EQ(pixel(red, CGPointMake(30, 5)), QList<int>({255, 0, 0, 255}));
    image->editClear();
    EXPECT_EQ(undoTitle(*image->undoManager()), "Clear");
    EXPECT_EQ(pixel(red, CGPointMake(5, 5))[3], 0);
    EXPECT_EQ(pixel(red, CGPointMake(30, 5))[3], 255);
    image->selectable()->deselect();
    image->editClear();
    EXPECT_EQ(pixel(red, CGPointMake(30, 5))[3], 0) << "no selection: the whole layer";
}

TEST_F(KivImage3PasteboardTest, PasteReadsTheBitmapBeforeThePNGAndAddsOneLayer) {
    const auto base = paintedLayer("Base", CGRectMake(0, 0, 1, 1), kRed);
    EXPECT_FALSE(image->editCanPaste());
    QImage green(4, 2, QImage::Format_RGBA8888);
    green.fill(QColor(0, 255, 0));
    // A foreign 24-bit bitmap, blue-green-red on disk: it must come in green.
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        green.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    }
    QImage red(4, 2, QImage::Format_RGBA8888);
    red.fill(QColor(255, 0, 0));
    // The two representations differ in colour on purpose: green can come only from the bitmap,
    // red only from the PNG.
    pasteboard->items = {{KivPasteboard::PNGType, pngOf(red)}, {KivPasteboard::BMPType, bmp}};
    EXPECT_TRUE(KivImage3::clipoardContainsImage());
    EXPECT_EQ(KivImage3::clipoardImageDict().value("type").toString(), "bmp");
    EXPECT_TRUE(CGSizeEqualToSize(KivImage3::clipoardImageSize(), CGSizeMake(4, 2)));
    ASSERT_TRUE(image->editCanPaste());

    const std::size_t steps = image->undoManager()->undoCount();
    image->editPaste();
    const auto pasted = std::dynamic_pointer_cast<KivLayer3>(image->activeLayer());
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted, base);
    EXPECT_EQ(pasted->name(), "Layer 2");
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), "Paste");
    // The 4 × 2 picture is centred on the 40 × 40 canvas: (40 - 4) / 2 = 18 and (40 - 2) / 2 = 19,
    // so this is its top left pixel.
    EXPECT_EQ(pixel(pasted, CGPointMake(18, 19)), QList<int>({0, 255, 0, 255}));

    // A PNG alone, and an image in another encoding, are pasted too.
    pasteboard->items = {{KivPasteboard::PNGType, pngOf(red)}};
    image->editPaste();
    EXPECT_EQ(image->activeLayer()->name(), "Layer 3");
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        red.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG");
    }
    pasteboard->items = {{QStringLiteral("image/jpeg"), jpeg}};
    // An encoding other than the bitmap is reported under the general type "image".
    EXPECT_EQ(KivImage3::clipoardImageDict().value("type").toString(), "image");
    image->editPaste();
    EXPECT_EQ(image->activeLayer()->name(), "Layer 4");

    // No image: nothing happens. A broken one: refused with an alert.
    pasteboard->items = {{QStringLiteral("text/plain"), "words"}};
    EXPECT_FALSE(image->editCanPaste());
    image->editPaste();
    EXPECT_TRUE(alerts.isEmpty());
    pasteboard->items = {{KivPasteboard::BMPType, "BM broken"}};
    // The data has the two letters of a bitmap but ends before a complete header, so no size can
    // be read and zero is reported.
    EXPECT_TRUE(CGSizeEqualToSize(KivImage3::clipoardImageSize(), CGSizeZero));
    image->editPaste();
    EXPECT_EQ(image->activeLayer()->name(), "Layer 4");
    EXPECT_EQ(alerts, QStringList({"Import Error"}));
}

TEST_F(KivImage3PasteboardTest, APasteAboveThePixelBudgetIsRefusedBeforeItIsDecoded) {
    paintedLayer("Base", CGRectMake(0, 0, 1, 1), kRed);
    // The limit of 100 lies below the 400 pixels of the 20 × 20 picture. The canvas, itself 1600
    // pixels, exists before the limit is set.
    KivStorageManager::sharedInstance().setMaxImagePixels(100);
    QImage big(20, 20, QImage::Format_RGBA8888);
    big.fill(Qt::red);
    const std::size_t steps = image->undoManager()->undoCount();
    pasteboard->items = {{KivPasteboard::PNGType, pngOf(big)}};
    image->editPaste();
    // A bitmap announcing 60000 × 60000 pixels over a few bytes: refused on its header.
    QByteArray huge(70, '\0');
    huge[0] = 'B';
    huge[1] = 'M';
    // Pixel data is said to begin at byte 70, which is 14 + 56, the two headers together. The
    // buffer ends there, so it holds no pixels at all.
    qToLittleEndian<quint32>(70, huge.data() + 10);
    qToLittleEndian<quint32>(56, huge.data() + 14);
    // 60000 * 60000 is 3,600,000,000, more than a signed 32-bit number holds, so the product has
    // to be formed in a wider type to be compared with the limit.
    qToLittleEndian<qint32>(60000, huge.data() + 18);
    qToLittleEndian<qint32>(60000, huge.data() + 22);
    qToLittleEndian<quint16>(32, huge.data() + 28);
    pasteboard->items = {{KivPasteboard::BMPType, huge}};
    image->editPaste();
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
    EXPECT_EQ(image->allLayers().size(), 1u);
    // One alert for each refused paste, with no layer and no undo step left behind.
    EXPECT_EQ(alerts, QStringList({"Import Error", "Import Error"}));
}

TEST_F(KivImage3PasteboardTest, InpaintRefusesMoreThanAFifthOfThePixelsAndOtherwiseStartsItsFilter) {
    const auto red = paintedLayer("Red", CGRectMake(0, 0, 40, 40), kRed);
    QStringList started;
    // The hook receives the filter's name in place of a real start, so the test sees which filter
    // was asked for without running it.
    KivImage3::setFilterStarter([&](const QString& name) { started << name; });
    EXPECT_FALSE(image->editCanInpaint()) << "nothing selected";
    EXPECT_TRUE(image->editCanFill());
    image->selectable()->selectRectangle(CGRectMake(0, 0, 40, 9));  // 22.5 %
    // The command stays available above the limit: 40 * 9 = 360 of 1600 pixels. The share is
    // checked when it runs, and the user is told by an alert.
    ASSERT_TRUE(image->editCanInpaint());
    image->editInpaint();
    EXPECT_EQ(alerts, QStringList({"Please select no more than 20% of all pixels"}));
    EXPECT_TRUE(started.isEmpty());
    image->selectable()->selectRectangle(CGRectMake(0, 0, 40, 7));  // 17.5 %
    image->editInpaint();
    EXPECT_EQ(started, QStringList({"KivInpaintFilter"}));
    // Hiding the layer switches off inpainting and filling, while clearing remains possible.
    red->properties()->setBool(false, QStringLiteral("enabled"));
    EXPECT_FALSE(image->editCanInpaint()) << "a hidden layer";
    EXPECT_FALSE(image->editCanFill());
    EXPECT_TRUE(image->editCanClear());
    // The hook refers to a list local to this test, so it is removed before the list goes out of
    // scope.
    KivImage3::setFilterStarter(nullptr);
}

class KivImage3LargePasteTest : public KivImage3PasteboardTest {
protected:
    // Large enough for a 100 × 50 picture to have room on all sides, so that centring and pushing
    // back give different positions.
    KivImage3LargePasteTest() : KivImage3PasteboardTest(CGSizeMake(1000, 1000)) {}
};

TEST_F(KivImage3LargePasteTest, APasteIsCentredOnTheViewOrTheSelectionAndKeptInside) {
    paintedLayer("Base", CGRectMake(0, 0, 1, 1), kRed);
    QImage picture(100, 50, QImage::Format_RGBA8888);
    picture.fill(Qt::blue);
    pasteboard->items = {{KivPasteboard::PNGType, pngOf(picture)}};
    image->editPaste();
    auto pasted = std::dynamic_pointer_cast<KivLayer3>(image->activeLayer());
    ASSERT_NE(pasted, nullptr);
    // Centred, the picture starts at (1000 - 100) / 2 = 450 and (1000 - 50) / 2 = 475 and ends at
    // 549 and 524. The four checks sit on both sides of its left and right edges.
    EXPECT_EQ(pixel(pasted, CGPointMake(450, 475)), QList<int>({0, 0, 255, 255}));
    EXPECT_EQ(pixel(pasted, CGPointMake(449, 475))[3], 0);
    EXPECT_EQ(pixel(pasted, CGPointMake(549, 524)), QList<int>({0, 0, 255, 255}));
    EXPECT_EQ(pixel(pasted, CGPointMake(550, 524))[3], 0);

    // Centred on a selection near the corner, and pushed back inside.
    image->selectable()->selectRectangle(CGRectMake(960, 0, 40, 20));
    image->editPaste();
    pasted = std::dynamic_pointer_cast<KivLayer3>(image->activeLayer());
    // The selection's centre is (980, 10), which would put the picture at x 930 to 1029 and y -15
    // to 34. Pushed back inside, it starts at (900, 0).
    EXPECT_EQ(pixel(pasted, CGPointMake(900, 0)), QList<int>({0, 0, 255, 255}));
    EXPECT_EQ(pixel(pasted, CGPointMake(899, 0))[3], 0);
}

}  // namespace
