/*
 * Tests adjustment layers inside a whole document: what they show, how they are stored, and how
 * editing them meets undo. The fixture paints an opaque layer under a translucent one, and the
 * pixel tests compare the document's composite with the same result worked out in doubles, both
 * live and after writing the document and reading it back. The other tests look at undo steps, the
 * catalogue, the preview switch and the colour slot without comparing pixels. Edits run through
 * the one shared KivAdjustmentEdit, which is therefore reset before and after each test.
 */
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivAdjustmentTool.h"
#include "engine/adjustments/KivColorToTransparencyAdjustment.h"
#include "engine/adjustments/KivInvertAdjustment.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivMergerClass.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivInvertOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperationClassRef.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Error.h"
#include "platform/UndoManager.h"
#include "tests/engine/adjustments/ToneColorReference.h"
#include "tests/engine/adjustments/DocumentComposite.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// The paint formulas below must fit a byte at this size: x × 4 reaches 252 at x = 63, and y × 5
// reaches 235 at y = 47. A width above 64 or a height above 52 would make them wrap.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

using Pixels = std::vector<uint8_t>;

std::array<uint8_t, 4> bottomPixel(int x, int y) { return {uint8_t(x * 4), uint8_t(y * 5), 200, 255}; }
// The alpha runs from 60 to 186, never 0 or 255, so both layers contribute to every pixel of the
// composite.
std::array<uint8_t, 4> topPixel(int x, int y) { return {250, uint8_t(255 - x * 3), uint8_t(y * 2), uint8_t(60 + x * 2)}; }

// An adjustment with a panel and nothing else of its own, so that its layer values can be edited.
class PanelAdjustment : public KivAdjustment2 {
public:
    QString adjustmentName() const override { return QStringLiteral("Panel"); }
    QString controllerName() const override { return QStringLiteral("PanelController"); }
    std::shared_ptr<KivOperation2> createAdjustmentOperation() const override {
        // The tests that use this class look at names, values and undo steps, not at pixels, so
        // the operation needs no effect of its own and adjustRow can stay empty.
        return KivPassthroughOperation::createOperation();
    }
    void resetAdjustments() override { properties()->resetAllToDefaultWithQuiet(false); }
    void adjustRow(uint8_t*, std::size_t) const override {}

protected:
    MergerPtr instantiate() const override { return std::make_shared<PanelAdjustment>(); }
};

// Callers compare the result exactly, which works because the colours they set have only 0 and 1
// as components. The alpha is left out.
std::array<double, 3> rgbOf(const std::shared_ptr<KivColorPresetItem>& item) {
    const Color c = item->color();
    return {c.red(), c.green(), c.blue()};
}

constexpr std::array<double, 3> kWhite{1, 1, 1};

// Starts each test with two painted layers, so an adjustment layer added by a test is the third
// and is looked up at index 2 after reading back. Documents that a test opens go into opened,
// which TearDown cleans up.
class KivAdjustmentLayerTest : public DocumentCompositeTest {
protected:
    KivAdjustmentLayerTest() : DocumentCompositeTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivAdjustmentEdit::registerBuiltInAdjustments();
        // addAdjustmentLayer finds an adjustment by its class name, so the test's own class has to
        // be registered under the name the tests pass.
        KivAdjustmentEdit::registerAdjustment(
            QStringLiteral("PanelAdjustment"),
            [](const std::shared_ptr<KivImage3>& i) {
                return std::static_pointer_cast<KivAdjustment2>(KivMerger::makeWithImage<PanelAdjustment>(i));
            },
            nullptr);
        // The edit object is shared by the whole process; the reset keeps an edit left open
        // elsewhere from reaching this test.
        KivAdjustmentEdit::shared().reset();
        // The order matters: paintedLayer appends and activates, so top ends up above bottom and
        // is the active layer.
        bottom = paintedLayer(bottomPixel);
        top = paintedLayer(topPixel);
    }
    void TearDown() override {
        KivAdjustmentEdit::shared().reset();
        // A failed ASSERT leaves the test body at once, but TearDown still runs, so the documents
        // read back are cleaned up here and not in the tests.
        for (const auto& other : opened) other->cleanup();
        opened.clear();
        bottom.reset();
        top.reset();
        DocumentGraphTest::TearDown();
    }

    std::shared_ptr<KivLayer3> paintedLayer(std::array<uint8_t, 4> (*paint)(int, int)) {
        auto made = KivLayer3::initWithImage(image);
        Pixels pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Rows run from y = 0 and are tightly packed, matching the kWidth × 4 bytes per
                // row given to loadRawBytes.
                const auto p = paint(x, y);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        made->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(kWidth, kHeight),
                                                               kWidth * 4, 4, CGPointZero);
        // Attaching at the current count puts the layer after those already there.
        image->rootLayers()->attachMerger(made, image->rootLayers()->numberOfMergers());
        image->activateMerger(made);
        return made;
    }

    // The document's composite, read from its display node.
    static Pixels composite(KivImage3& document) { return documentComposite(document, kWidth, kHeight); }

    // The top layer over the bottom, then that mixed with its inverse by the opacity.
    static Pixels invertedComposite(double opacity) {
        // At (0, 0) the red is 250 at alpha 60 over 0, so below = 250 × 60 / 255 / 255 ≈ 0.231.
        // Opacity 0.25 gives 0.231 × 0.75 + 0.769 × 0.25 ≈ 0.365, byte 93. Opacity 0 gives the
        // plain composite, byte 59.
        Pixels pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto b = bottomPixel(x, y), t = topPixel(x, y);
                const double ta = t[3] / 255.0;
                for (int c = 0; c < 3; ++c) {
                    const double below = (t[std::size_t(c)] * ta + b[std::size_t(c)] * (1 - ta)) / 255.0;
                    pixels.push_back(uint8_t(std::lround((below * (1 - opacity) + (1 - below) * opacity) * 255)));
                }
                // The bottom layer is opaque, so the composite is too, and inverting leaves the
                // alpha alone.
                pixels.push_back(255);
            }
        return pixels;
    }

    KivAdjustmentEdit& edit() { return KivAdjustmentEdit::shared(); }

    std::shared_ptr<KivLayer3> bottom, top;
    std::vector<std::shared_ptr<KivImage3>> opened;
};

// An Invert layer blends the inverse of the composite below over it by its
// opacity, the same after the document is written and read back.
TEST_F(KivAdjustmentLayerTest, InvertLayerMixesTheCompositeBelowWithItsInverse) {
    // Undo counts are compared with this start, since building the fixture may already have
    // recorded steps.
    const std::size_t steps = image->undoManager()->undoCount();
    const auto invert = edit().addAdjustmentLayer(image, QStringLiteral("KivInvertAdjustment"));
    ASSERT_TRUE(invert);
    EXPECT_FALSE(edit().isLayerAdjusting()) << "no panel: added without an edit";
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Add Invert"));
    EXPECT_EQ(invert->name(), QStringLiteral("Invert"));
    EXPECT_TRUE(KivOperationClassRef::of<KivInvertOperation>().isClassOf(invert->adjustmentNode()->operation()));

    // At 0.5 a value and its inverse average to mid-grey whatever lies below, so only 0.25 shows
    // that the right picture is inverted. It also comes last and is the opacity that gets stored,
    // which the comparison after reading back relies on.
    for (const double opacity : {0.5, 0.25}) {
        SCOPED_TRACE(opacity);
        invert->properties()->setFloat(float(opacity), "opacity");
        EXPECT_TRUE(testsupport::pixelBytesNear(composite(*image), invertedComposite(opacity), kWidth, kHeight, 4, 2));
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QUrl url = QUrl::fromLocalFile(folder.filePath("Inverted.morvessan"));
    const QVariantMap description = image->dictionaryValue();
    ASSERT_TRUE(image->writeToURL(url));
    Error error;
    // Going through JSON text leaves only what JSON can carry, so a value that survives merely as
    // a live QVariant would be lost here as it would in a file.
    const auto json = QJsonDocument::fromJson(QJsonDocument::fromVariant(description).toJson()).toVariant().toMap();
    const auto read = KivImage3::initWithDictionary(json, url, &error);
    ASSERT_TRUE(read);
    // Recorded before the next check, so that a failure below still leaves the document to
    // TearDown.
    opened.push_back(read);
    ASSERT_TRUE(read->rootLayers());
    // The two painted layers and the Invert layer.
    ASSERT_EQ(read->rootLayers()->numberOfMergers(), 3u);
    const auto back = std::dynamic_pointer_cast<KivInvertAdjustment>(read->rootLayers()->mergerAtIndex(2));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type(), QStringLiteral("invert"));
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(*read), invertedComposite(0.25), kWidth, kHeight, 4, 2));
}

// Tone and colour adjustment layers over the two painted layers
// show their formula applied to the composite below, also after the document
// is written and read back; an old "huesaturation" layer reads as
// Hue/Saturation and is written back as "hue-saturation".
TEST_F(KivAdjustmentLayerTest, ToneAndColourLayersAdjustTheCompositeBelow) {
    // The values are in the layer's own units, and each formula gets them converted where its
    // reference needs it: hue -45 becomes -45 / 360 = -0.125 and saturation 40 becomes 0.4. An
    // empty list tests the defaults, so Threshold is expected to cut at 127 without being told.
    struct Case {
        const char* className;
        const char* type;
        std::vector<std::pair<const char*, float>> values;
        std::function<tonecolor::Rgb(tonecolor::Rgb)> formula;
    };
    // "huesaturation" is how older files spell "hue-saturation".
    const Case cases[] = {
        {"KivBriConAdjustment", "brightness-contrast", {{"brightness", 30}, {"contrast", 60}},
         [](tonecolor::Rgb p) { return tonecolor::briCon(p, 30, 60, false); }},
        {"KivHueSaturationAdjustment", "huesaturation", {{"hue", -45}, {"saturation", 40}, {"lightness", -30}},
         [](tonecolor::Rgb p) { return tonecolor::hueSaturation(p, -45 / 360.0, 0.4, -0.3); }},
        {"KivShadowsHighlightsAdjustment", "shadows-highlights", {{"shadows", 70}, {"highlights", -40}},
         [](tonecolor::Rgb p) { return tonecolor::shadowsHighlights(p, 70, -40); }},
        {"KivExposureGammaAdjustment", "exposure-gamma", {{"exposure", -0.5f}, {"gamma", 2.2f}, {"multiply", 1.5f}},
         [](tonecolor::Rgb p) { return tonecolor::exposureGamma(p, -0.5, 2.2, 1.5, 1); }},
        {"KivPosterizeAdjustment", "posterize", {{"levels", 5}},
         [](tonecolor::Rgb p) { return tonecolor::posterize(p, 5); }},
        {"KivThresholdAdjustment", "threshold", {}, [](tonecolor::Rgb p) { return tonecolor::threshold(p, 127); }},
        {"KivVibranceAdjustment", "vibrance", {{"vibrance", 70}},
         [](tonecolor::Rgb p) { return tonecolor::vibrance(p, 70); }},
        {"KivTemperatureTintAdjustment", "temperature-tint",
         {{"temperature", 80}, {"tint", -40}, {"preserveLuminosity", 1}},
         [](tonecolor::Rgb p) { return tonecolor::temperatureTint(p, 80, -40, true); }},
        {"KivBlackAndWhiteAdjustment", "black-and-white", {{"method", 2}, {"red", 60}, {"cyan", -40}},
         [](tonecolor::Rgb p) { return tonecolor::blackAndWhite(p, 2, {60, 0, 0, -40, 0, 0}); }},
        {"KivColorBalanceAdjustment", "color-balance",
         {{"range", 1}, {"shaCyanRed", 70}, {"midMagentaGreen", -60}, {"higYellowBlue", 90}, {"preserveLuminosity", 1}},
         [](tonecolor::Rgb p) { return tonecolor::colorBalance(p, {{70, 0, 0}, {0, -60, 0}, {0, 0, 90}}, true); }},
    };
    // The composite below as shown: a strong saturation change magnifies its rounding.
    const Pixels below = composite(*image);
    // Every expectation in the loop is computed from these bytes, so they are first checked
    // against the painted formulas (opacity 0 is the plain composite), and the test stops if they
    // are off.
    ASSERT_TRUE(testsupport::pixelBytesNear(below, invertedComposite(0), kWidth, kHeight, 4, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        const auto layer = edit().addAdjustmentLayer(image, QString::fromUtf8(c.className));
        ASSERT_TRUE(layer);
        for (const auto& [key, value] : c.values) layer->properties()->setFloat(value, QString::fromUtf8(key));
        // Ends the edit as OK does, keeping the values, before the composite is read and the
        // document written.
        edit().applyThenEndLayerAdjustment();
        Pixels expected;
        for (std::size_t i = 0; i < below.size(); i += 4) {
            const auto out = c.formula({below[i] / 255.0, below[i + 1] / 255.0, below[i + 2] / 255.0});
            // A formula may leave 0..1; clamping first turns 1.2 into 255 and -0.1 into 0 where
            // the cast to a byte would wrap.
            for (double v : out) expected.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
            expected.push_back(255);
        }
        EXPECT_TRUE(testsupport::pixelBytesNear(composite(*image), expected, kWidth, kHeight, 4, 2));

        const QVariantMap description = image->dictionaryValue();
        // Looks the class up by the spelling in the table, which for Hue/Saturation is the old
        // one, while typeName gives the spelling that is written. The comparisons below therefore
        // use stored->typeName() and not c.type.
        const auto stored = KivMergerClass::classFromType(QString::fromUtf8(c.type));
        ASSERT_TRUE(stored);
        // typeid of the dereferenced pointer gives the layer's actual class, not the base class
        // the pointer is declared with.
        EXPECT_EQ(KivMergerClass::typeNameOfClass(typeid(*layer)), stored->typeName());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QUrl url = QUrl::fromLocalFile(folder.filePath("Adjusted.morvessan"));
        ASSERT_TRUE(image->writeToURL(url));
        Error error;
        const auto json = QJsonDocument::fromJson(QJsonDocument::fromVariant(description).toJson()).toVariant().toMap();
        const auto read = KivImage3::initWithDictionary(json, url, &error);
        ASSERT_TRUE(read);
        opened.push_back(read);
        ASSERT_EQ(read->rootLayers()->numberOfMergers(), 3u);
        const auto back = std::dynamic_pointer_cast<KivAdjustment2>(read->rootLayers()->mergerAtIndex(2));
        ASSERT_TRUE(back);
        // The cast above only proves that some adjustment came back; the name and the type show
        // that it is the same kind.
        EXPECT_EQ(back->adjustmentName(), layer->adjustmentName());
        EXPECT_EQ(back->type(), stored->typeName());
        EXPECT_TRUE(testsupport::pixelBytesNear(composite(*read), expected, kWidth, kHeight, 4, 2));
        // Takes the layer out again so that the next case starts from the two painted layers;
        // otherwise below would no longer be what lies under the new layer, and the count of 3
        // would fail.
        image->rootLayers()->detachMerger(layer);
    }
}

// A layer added with OK is one step; OK on an existing layer records "Edit
// Adjustment Layer"; Cancel and a tool switch put the values back and record
// nothing. Registration is as before after each.
TEST_F(KivAdjustmentLayerTest, LayerEditsRecordOneStepOrNone) {
    UndoManager& undo = *image->undoManager();
    const std::size_t steps = undo.undoCount();
    const auto layer = edit().addAdjustmentLayer(image, QStringLiteral("PanelAdjustment"));
    ASSERT_TRUE(layer);
    ASSERT_TRUE(edit().isLayerAdjusting());
    EXPECT_TRUE(image->editState().layerAdjustingJustAdded);
    // Registration is off while the edit is open, so changing the opacity records no step by
    // itself; ending the edit records adding and changing together as one.
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    layer->properties()->setFloat(0.4f, "opacity");
    edit().applyThenEndLayerAdjustment();
    EXPECT_FALSE(edit().isLayerAdjusting());
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    EXPECT_EQ(undo.undoCount(), steps + 1);
    EXPECT_EQ(undoTitle(undo), QStringLiteral("Add Panel"));
    EXPECT_FLOAT_EQ(layer->properties()->floatForKey("opacity"), 0.4f);

    // The layer is now an existing one, so ending this edit records a change of values and not an
    // addition.
    ASSERT_TRUE(edit().startEditingActiveAdjustmentLayer(image, false));
    layer->properties()->setFloat(0.7f, "opacity");
    edit().applyThenEndLayerAdjustment();
    EXPECT_EQ(undo.undoCount(), steps + 2);
    EXPECT_EQ(undoTitle(undo), QStringLiteral("Edit Adjustment Layer"));
    // Undo goes back to 0.4, the value when this edit began, and leaves the layer itself in place.
    undo.undo();
    EXPECT_FLOAT_EQ(layer->properties()->floatForKey("opacity"), 0.4f);
    // Brings 0.7 back, the value that both rounds below must restore.
    undo.redo();

    const auto tool = std::static_pointer_cast<KivAdjustmentTool>(KivAdjustmentTool::itemClass().instantiate());
    ASSERT_TRUE(tool);
    // Both ways of giving up an edit must end alike: value back at 0.7, no new step, registration
    // on again. The second round also shows that an edit can be started again after a cancel.
    for (const bool byToolSwitch : {false, true}) {
        SCOPED_TRACE(byToolSwitch ? "tool switch" : "cancel");
        ASSERT_TRUE(edit().startEditingActiveAdjustmentLayer(image, false));
        // The tool has no names of its own here; it reports those of the layer being edited.
        EXPECT_EQ(tool->adjustmentName(), QStringLiteral("Panel"));
        EXPECT_EQ(tool->controllerName(), QStringLiteral("PanelController"));
        layer->properties()->setFloat(0.1f, "opacity");
        if (byToolSwitch)
            tool->deactivate();
        else
            edit().endLayerAdjustment();
        EXPECT_FALSE(edit().isLayerAdjusting());
        EXPECT_FLOAT_EQ(layer->properties()->floatForKey("opacity"), 0.7f);
        EXPECT_EQ(undo.undoCount(), steps + 2);
        EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    }
    // With no edit open the tool falls back to this placeholder.
    EXPECT_EQ(tool->adjustmentName(), QStringLiteral("???"));
}

// An adjustment without a panel cannot be edited.
TEST_F(KivAdjustmentLayerTest, InvertLayerCannotBeEdited) {
    ASSERT_TRUE(edit().addAdjustmentLayer(image, QStringLiteral("KivInvertAdjustment")));
    EXPECT_FALSE(edit().canEditAdjustmentLayer(*image));
    EXPECT_FALSE(edit().startEditingActiveAdjustmentLayer(image, false));
    // A refused start must not leave registration off, or later changes to the document could not
    // be undone.
    EXPECT_TRUE(image->undoManager()->isUndoRegistrationEnabled());
}

// The catalogue's flat list and its sections, with and without the automatic adjustments.
TEST_F(KivAdjustmentLayerTest, CatalogueSections) {
    EXPECT_EQ(KivAdjustment2::getAllDicts().size(), 17);
    // Without sections the second argument makes no difference: the list still has all 17 entries,
    // automatic adjustments included.
    EXPECT_EQ(KivAdjustment2::getDictsWithSections(false, true).size(), 17);
    struct Case {
        bool layersOnly;
        std::vector<std::pair<QString, int>> sections;
    };
    // The full catalogue is 5 + 5 + 7 = 17, the same as the flat list. For layers only, four
    // entries drop out of Others, leaving 13.
    for (const Case& c : {Case{true, {{"Light", 5}, {"Colors", 5}, {"Others", 3}}},
                          Case{false, {{"Light", 5}, {"Colors", 5}, {"Others", 7}}}}) {
        std::vector<std::pair<QString, int>> found;
        for (const QVariant& section : KivAdjustment2::getDictsWithSections(true, c.layersOnly)) {
            const QVariantMap map = section.toMap();
            found.emplace_back(map.value("sectionTitle").toString(), int(map.value("sectionItems").toList().size()));
        }
        EXPECT_EQ(found, c.sections);
    }
    // The fixed index pins the order too: an entry inserted ahead of Invert fails here even if the
    // counts above are updated.
    const QVariantMap invert = KivAdjustment2::getAllDicts().at(10).toMap();
    EXPECT_EQ(invert.value("title").toString(), QStringLiteral("Invert"));
    EXPECT_EQ(invert.value("uniqId").toString(), QStringLiteral("KivInvertAdjustment"));
}

// Hiding twice and showing once puts the operation back; showing alone changes nothing.
TEST_F(KivAdjustmentLayerTest, PreviewSwitchIsIdempotent) {
    const auto invert = KivMerger::makeWithImage<KivInvertAdjustment>(image);
    // The shared pointers are compared by identity below, so an equal but newly made operation
    // would not pass.
    const auto operation = invert->adjustmentNode()->operation();
    // Nothing has been hidden yet, so there is no operation set aside, and showing must not
    // replace the current one with an empty pointer.
    invert->showPreview();
    EXPECT_EQ(invert->adjustmentNode()->operation(), operation);
    invert->hidePreview();
    // If the second hide set the current operation aside again, it would store the passthrough
    // over the real one, and showing could not bring that back.
    invert->hidePreview();
    EXPECT_TRUE(KivOperationClassRef::of<KivPassthroughOperation>().isClassOf(invert->adjustmentNode()->operation()));
    invert->showPreview();
    EXPECT_EQ(invert->adjustmentNode()->operation(), operation);
    // The operation set aside is let go once it is back in place, so a further show finds nothing
    // to restore.
    EXPECT_FALSE(invert->adjustmentNode()->operationBak());
    // The adjustment was never attached to the document's layers, so the test cleans it up itself.
    invert->cleanup();
}

// The colour slot: white by default and after a reset, a stored colour read
// back, a missing one read as white, a cancelled edit's colour put back; the
// quick form sets the operation's opacity to 1, the layer form does not.
TEST_F(KivAdjustmentLayerTest, ColourSlotAndQuickOpacity) {
    const auto quick = KivAdjustment2::makeQuick<KivColorToTransparencyAdjustment>(image, bottom);
    EXPECT_EQ(rgbOf(quick->color()), kWhite);
    // Remembers the values that cancelling returns to; the colour has to be part of them, though
    // it is an object and not a plain number.
    quick->prepareModalEditing();
    quick->setColor(KivColorPresetItem::colorWithRed(1, 0, 0));
    quick->cancelModalEditing();
    EXPECT_EQ(rgbOf(quick->color()), kWhite);
    quick->setColor(KivColorPresetItem::colorWithRed(0, 0, 1));
    quick->resetAdjustments();
    EXPECT_EQ(rgbOf(quick->color()), kWhite);
    // Brings the operation's parameters up to date before the opacity is read from it.
    quick->updateOperationsParameters();
    EXPECT_EQ(quick->adjustmentNode()->operation()->parameter(QStringLiteral("opacity")).doubleValue(), 1.0);

    // Green differs from the white default and from the red and blue set before, so neither a
    // fallback nor a stale colour can pass for the stored one.
    quick->setColor(KivColorPresetItem::colorWithRed(0, 1, 0));
    const QVariantMap stored = quick->dictionaryValue();
    ASSERT_TRUE(stored.contains("color"));
    const auto read = KivMerger::makeWithDictionary<KivColorToTransparencyAdjustment>(stored, image);
    EXPECT_EQ(rgbOf(read->color()), (std::array<double, 3>{0, 1, 0}));
    // A copy that differs from the stored form only by the missing key, so the white read from it
    // can only be the fallback.
    QVariantMap missing = stored;
    missing.remove("color");
    const auto fallback = KivMerger::makeWithDictionary<KivColorToTransparencyAdjustment>(missing, image);
    EXPECT_EQ(rgbOf(fallback->color()), kWhite);

    const auto layer = KivMerger::makeWithImage<KivInvertAdjustment>(image);
    layer->updateOperationsParameters();
    // The parameter is absent altogether here, not present with some other value.
    EXPECT_FALSE(layer->adjustmentNode()->operation()->hasParameter(QStringLiteral("opacity")));
    // None of the four was attached to the document's layers, so each is cleaned up by hand.
    for (const auto& each : std::vector<std::shared_ptr<KivAdjustment2>>{quick, read, fallback, layer}) each->cleanup();
}

}  // namespace
