// Curves, quick and as a layer, against a table made here from the curves'
// own samples (round(s × 255), the channel's curve then the master curve), and
// stored curve sets that are not five well-formed curves.
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivCurvesAdjustment.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivCurveMultiPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/KivObserver.h"
#include "platform/Error.h"
#include "platform/Notification.h"
#include "platform/UndoManager.h"
#include "tests/engine/adjustments/DocumentComposite.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The size keeps picture() within a byte where it doesn't wrap on purpose: x * 4 reaches at most
// 252, and 255 - y * 3 falls no lower than 114 in the last row.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

using Pixels = std::vector<uint8_t>;
using Table = std::array<std::array<int, 256>, 5>;

// Unless opaque, rows 0 to 5 have alpha 0 while their colours still vary, and from row 6 on alpha
// falls from 237 to 114. One picture thus holds both fully transparent and partly transparent
// pixels.
std::array<uint8_t, 4> picture(int x, int y, bool opaque) {
    const auto alpha = opaque ? uint8_t(255) : uint8_t(y < 6 ? 0 : 255 - y * 3);
    return {uint8_t(x * 4), uint8_t((y * 5 + x) % 256), uint8_t((x * y) % 256), alpha};
}

// The points go in as listed, with coordinates from 0 to 1, so the caller decides their order.
std::shared_ptr<KivCurvePresetItem> curveThrough(const std::vector<CGPoint>& at) {
    std::vector<KivCurvePresetItem::PointPtr> points;
    for (const CGPoint p : at) points.push_back(KivCurvePointPresetItem::initWithPoint(p));
    return KivCurvePresetItem::initWithPointsArray(points);
}

// Each curve's samples as bytes.
Table tableOf(const std::vector<std::shared_ptr<KivCurvePresetItem>>& curves) {
    // Row 0 is the master curve, rows 1 to 3 red, green and blue, and row 4 alpha; through()
    // relies on this order. Exactly five curves are read, so a shorter list would be indexed past
    // its end.
    Table table{};
    for (std::size_t r = 0; r < 5; ++r) {
        // The copy is held in a local because s may refer into it and is read through the whole
        // loop below.
        const auto copy = std::static_pointer_cast<KivCurvePresetItem>(curves[r]->copy());
        const auto& s = copy->flatSamples();
        // The index k is the input byte and the entry the output byte: a sample of 0.2 gives 51,
        // and one of 0.5 gives 127.5, which rounds up to 128.
        for (std::size_t k = 0; k < 256; ++k) table[r][k] = int(std::lround(double(s[k]) * 255));
    }
    return table;
}

// Colours pass through two tables and alpha through one, since the master curve is not applied to
// alpha. With alpha false, row 4 is ignored and alpha is copied as it was.
Pixels through(const Pixels& pixels, const Table& t, bool alpha) {
    Pixels out = pixels;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        // The inner lookup is the channel's curve and the outer one the master. In case 1 a red of
        // 10 becomes 0 by its own curve and then 255 by the inverted master; the other way round
        // it would end at 0.
        for (std::size_t c = 0; c < 3; ++c) out[i + c] = uint8_t(t[0][std::size_t(t[c + 1][pixels[i + c]])]);
        // Alpha 0 is left out of the lookup, so a curve that lifts 0 to 255 must not make
        // transparent pixels appear.
        if (alpha && pixels[i + 3] > 0) out[i + 3] = uint8_t(t[4][pixels[i + 3]]);
    }
    return out;
}

// The curves of the cases: identity, an inverted master over a red curve
// flattened to 0, and bent curves everywhere.
std::vector<std::shared_ptr<KivCurvePresetItem>> curvesOfCase(int which) {
    // Five default curves come first and a case replaces some of them, so case 0, or any other
    // number than 1 and 2, is the identity.
    std::vector<std::shared_ptr<KivCurvePresetItem>> curves;
    for (int i = 0; i < 5; ++i) curves.push_back(KivCurvePresetItem::defaultCurve());
    if (which == 1) {
        curves[0] = curveThrough({{0, 1}, {1, 0}});
        curves[1] = curveThrough({{0, 0}, {1, 0}});
        // A flat alpha curve at 1 turns even an input of 0 into 255, which makes the exception for
        // transparent pixels visible.
        curves[4] = curveThrough({{0, 1}, {1, 1}});
    } else if (which == 2) {
        curves[0] = KivCurvePresetItem::test2Curve();
        curves[1] = KivCurvePresetItem::test1Curve();
        curves[2] = curveThrough({{0, 0.2}, {0.3, 0.7}, {0.6, 0.4}, {1, 0.9}});
        // These points start at 0.1 and end at 0.9, so inputs beyond both ends of the points are
        // covered too.
        curves[3] = curveThrough({{0.1, 1}, {0.9, 0}});
        curves[4] = curveThrough({{0, 0}, {0.5, 0.2}, {1, 1}});
    }
    return curves;
}

// The set gets copies, so editing its curves later does not change the ones the caller holds.
std::shared_ptr<KivCurveMultiPresetItem> setOf(const std::vector<std::shared_ptr<KivCurvePresetItem>>& curves) {
    std::vector<std::shared_ptr<KivCurvePresetItem>> copies;
    for (const auto& curve : curves) copies.push_back(std::static_pointer_cast<KivCurvePresetItem>(curve->copy()));
    return KivCurveMultiPresetItem::initWithCurvesArray(copies);
}

// The stored document with the "curves" entry of every curves layer replaced.
QVariant withStoredCurves(const QVariant& value, const QVariant& curves) {
    // Walks lists and maps to any depth and rebuilds them, leaving the value passed in unchanged.
    // An invalid QVariant for curves means that the entry is to be removed.
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& item : value.toList()) list.push_back(withStoredCurves(item, curves));
        return list;
    }
    if (value.typeId() != QMetaType::QVariantMap) return value;
    QVariantMap map = value.toMap();
    // The children are walked before this map's own entry is replaced, so the inserted value is
    // not walked itself. Only values are assigned here, never keys, so the iterator stays valid.
    for (auto it = map.begin(); it != map.end(); ++it) it.value() = withStoredCurves(it.value(), curves);
    // A map without a "type" gives an empty string here and is returned with only its children
    // treated.
    if (map.value(QStringLiteral("type")).toString() == QStringLiteral("curves")) {
        if (curves.isValid())
            map.insert(QStringLiteral("curves"), curves);
        else
            map.remove(QStringLiteral("curves"));
    }
    return map;
}

// The fixture's image holds one painted layer, and tests that need an adjustment layer put it
// above, where they expect it at index 1. The edit object is shared by the whole process, so it is
// reset both before and after each test.
class KivCurvesAdjustmentTest : public DocumentCompositeTest {
protected:
    KivCurvesAdjustmentTest() : DocumentCompositeTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivAdjustmentEdit::registerBuiltInAdjustments();
        KivAdjustmentEdit::shared().reset();
    }
    void TearDown() override {
        // The edit session is ended first, while the image and the layer it may work on still
        // exist. The base class takes its document down last.
        KivAdjustmentEdit::shared().reset();
        // Reopened documents are cleaned up here rather than in the tests, so this also happens
        // when an ASSERT leaves a test early.
        for (const auto& other : opened) other->cleanup();
        opened.clear();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    // Call this once per test: the pixels are appended to original, so a second call would leave
    // it twice as long as the layer's picture.
    void paint(bool opaque) {
        layer = KivLayer3::initWithImage(image);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto p = picture(x, y, opaque);
                original.insert(original.end(), p.begin(), p.end());
            }
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(original.data(), 5, CGSizeMake(kWidth, kHeight),
                                                                kWidth * 4, 4, CGPointZero);
        // The layer goes on top and is then made active, before a quick adjustment is started on
        // the image.
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
    }

    // Reads the layer's own stored pixels, not the composite, so it shows what a quick adjustment
    // wrote into the layer.
    Pixels layerPixels() {
        const auto region =
            layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }

    static Pixels composite(KivImage3& document) { return documentComposite(document, kWidth, kHeight); }

    // The document written and read back from its stored form, with "curves" replaced when given.
    std::shared_ptr<KivImage3> reopened(const QVariant& curves = QVariant(), bool replace = false) {
        QVariantMap stored = image->dictionaryValue();
        // The separate flag is needed because an invalid curves value has a meaning of its own:
        // with replace set, it removes the entry.
        if (replace) stored = withStoredCurves(stored, curves).toMap();
        // Going through JSON text leaves only what JSON can hold. A NaN coordinate, for instance,
        // arrives at the reader as null.
        const auto json = QJsonDocument::fromJson(QJsonDocument::fromVariant(stored).toJson()).toVariant().toMap();
        EXPECT_TRUE(folder.isValid());
        const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Curves.morvessan")));
        // The file is written from the unchanged image before the reader is given its URL. The
        // replaced curves exist only in the dictionary passed beside it.
        EXPECT_TRUE(image->writeToURL(url));
        Error error;
        const auto read = KivImage3::initWithDictionary(json, url, &error);
        // Only documents that opened are kept, so TearDown needs no null check; the caller has to
        // test the returned pointer.
        if (read) opened.push_back(read);
        return read;
    }

    KivAdjustmentEdit& edit() { return KivAdjustmentEdit::shared(); }

    std::shared_ptr<KivLayer3> layer;
    // The bytes paint() loaded, row by row with four per pixel. Expected pictures are computed
    // from these, not from what the layer holds later.
    Pixels original;
    QTemporaryDir folder;
    std::vector<std::shared_ptr<KivImage3>> opened;
};

TEST_F(KivCurvesAdjustmentTest, QuickCurvesFollowTheTableAndLeaveTransparentPixels) {
    paint(false);
    // All three cases use the same layer, so each round has to end with the picture as it was
    // painted.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivCurvesAdjustment")));
        const auto curves = std::dynamic_pointer_cast<KivCurvesAdjustment>(edit().activeQuickAdjustment());
        ASSERT_TRUE(curves);
        EXPECT_EQ(curves->properties()->propertyForKey(QStringLiteral("channel"))->maximumValue(), 5)
            << "alpha is offered in the quick form";
        curves->setCurveMulti(setOf(curvesOfCase(which)));
        // Counted after the curves are set, so the one step expected below is the one that
        // applying adds.
        const std::size_t steps = image->undoManager()->undoCount();
        edit().applyThenEndQuickAdjustment();
        EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
        const Pixels after = layerPixels();
        EXPECT_TRUE(testsupport::pixelBytesNear(after, through(original, tableOf(curvesOfCase(which)), true), kWidth,
                                                kHeight, 4, 0));
        if (which == 0) {
            EXPECT_EQ(after, original) << "identity at defaults";
        }
        for (std::size_t i = 0; which == 1 && i < after.size(); i += 4) {
            EXPECT_EQ(after[i], 255) << "red 0, then the inverted master";
            EXPECT_EQ(after[i + 3], original[i + 3] == 0 ? 0 : 255) << "alpha 0 stays";
        }
        // Undo both checks the step and restores the painted pixels that the next round starts
        // from.
        image->undoManager()->undo();
        EXPECT_EQ(layerPixels(), original);
    }
}

// A curves layer over an opaque picture: its curves (never alpha) on the
// composite, the same after the document is stored and read back; reset gives
// identity curves and channel 1, announced once.
TEST_F(KivCurvesAdjustmentTest, CurvesLayerAdjustsTheCompositeAndIsStored) {
    // At full alpha the composite can be compared directly with the layer's bytes, with no
    // blending to work out.
    paint(true);
    const auto added = std::dynamic_pointer_cast<KivCurvesAdjustment>(
        edit().addAdjustmentLayer(image, QStringLiteral("KivCurvesAdjustment")));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->properties()->propertyForKey(QStringLiteral("channel"))->maximumValue(), 4);
    EXPECT_EQ(composite(*image), original) << "a new curves layer changes nothing";
    added->setCurveMulti(setOf(curvesOfCase(2)));
    // The channel only has to survive storage; the expected picture does not depend on it.
    added->properties()->setInteger(3, QStringLiteral("channel"));
    edit().applyThenEndLayerAdjustment();
    // Alpha is left out although case 2 has a bent alpha curve, so a layer that applied that curve
    // would fail the comparison.
    const Pixels expected = through(original, tableOf(curvesOfCase(2)), false);
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(*image), expected, kWidth, kHeight, 4, 1));

    const auto read = reopened();
    ASSERT_TRUE(read);
    const auto back = std::dynamic_pointer_cast<KivCurvesAdjustment>(read->rootLayers()->mergerAtIndex(1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->readLossCount(), 0);
    EXPECT_EQ(back->properties()->integerForKey(QStringLiteral("channel")), 3);
    // The channel comes back as 3 while the set's own active curve index is 0, so the two must not
    // be taken for one value.
    EXPECT_EQ(back->curveMulti()->activeCurveIndex(), 0);
    ASSERT_TRUE(back->curveMulti()->curves()[1]->activeColor());
    EXPECT_EQ(*back->curveMulti()->curves()[1]->activeColor(), Color::colorWithRed(1, 0, 0, 1));
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(*read), expected, kWidth, kHeight, 4, 1));

    // Editing the layer again: a point dragged and Cancel, then dragged and Ok
    // (one step, which Undo takes back).
    const auto drag = [&] {
        // Each drag opens its own editing session and leaves it open, so the caller chooses
        // whether to discard or apply it. The picture must already differ while the session is
        // open.
        EXPECT_TRUE(edit().startEditingActiveAdjustmentLayer(image, false));
        const auto master = added->curveMulti()->curves()[0];
        master->activatePoint(master->points()[1]);
        master->moveActivePointToLocation(CGPointMake(0.75, 0.1));
        master->endMovingActivePoint();
        EXPECT_NE(composite(*image), expected);
    };
    drag();
    // Ending without applying discards the drag, which also puts the curve back for the second
    // drag.
    edit().endLayerAdjustment();
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(*image), expected, kWidth, kHeight, 4, 1));
    drag();
    // Taken after the drag, so steps + 1 counts what applying records and not the drag itself.
    const std::size_t steps = image->undoManager()->undoCount();
    edit().applyThenEndLayerAdjustment();
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_NE(composite(*image), expected);
    image->undoManager()->undo();
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(*image), expected, kWidth, kHeight, 4, 1));

    // The same set again: no announcement.
    struct Counter {
        int count = 0;
        void seen(const Notification&) { ++count; }
    } announced;
    const auto observer =
        KivObserver::observeNotification(KivCurvesAdjustment::ObjectDidChangeNotification, &announced, &Counter::seen);
    added->setCurveMulti(added->curveMulti());
    EXPECT_EQ(announced.count, 0);
    // The reset changes both the curves and the channel, which was 3, and still may announce only
    // once.
    added->resetAdjustments();
    EXPECT_EQ(announced.count, 1);
    // The observer was given a pointer to the local counter, so it is ended before that counter
    // goes out of scope.
    observer->cleanup();
    EXPECT_EQ(added->properties()->integerForKey(QStringLiteral("channel")), 1);
    for (const auto& curve : added->curveMulti()->curves()) EXPECT_TRUE(curve->isIdentityCurve());
    EXPECT_EQ(composite(*image), original);
}

// Stored sets of other than five curves, empty or unordered point lists and
// values that are not numbers: the document opens, shows what could be read
// and is written back with five curves.
TEST_F(KivCurvesAdjustmentTest, HostileStoredCurvesOpenAsFiveCurves) {
    paint(true);
    ASSERT_TRUE(edit().addAdjustmentLayer(image, QStringLiteral("KivCurvesAdjustment")));
    edit().applyThenEndLayerAdjustment();
    // These three helpers build the nested maps of a stored set: points inside a curve, and curves
    // inside a set. Coordinates are QVariants so that text can stand in place of a number.
    const auto point = [](QVariant x, QVariant y) {
        return QVariantMap{{QStringLiteral("name"), QStringLiteral("p")},
                           {QStringLiteral("properties"), QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}}}};
    };
    const auto curve = [](QVariantList points) {
        return QVariantMap{{QStringLiteral("name"), QStringLiteral("c")}, {QStringLiteral("properties"), QVariantMap{}},
                           {QStringLiteral("points"), points}};
    };
    const auto set = [](QVariantList curves) {
        return QVariantMap{{QStringLiteral("name"), QStringLiteral("s")}, {QStringLiteral("properties"), QVariantMap{}},
                           {QStringLiteral("curves"), curves}};
    };
    const QVariantMap inverted = curve({point(0, 1), point(1, 0)});
    const QVariantMap identity = curve({point(0, 0), point(1, 1)});
    const Table identityTable = tableOf(curvesOfCase(0));
    Table invertedMaster = identityTable;
    // Written directly as 255 - k instead of from curve samples, so the expected inversion does
    // not depend on the curve code.
    for (int k = 0; k < 256; ++k) invertedMaster[0][std::size_t(k)] = 255 - k;
    // An invalid stored value removes the entry, which counts as no loss, while a value of the
    // wrong kind counts as one.
    const struct {
        const char* what;
        QVariant stored;
        Table table;
        // The expected readLossCount(). Two empty point lists count 2, and a missing or surplus
        // curve counts 1. In the last case four bad points count 4, and the result is still the
        // inversion, as if (-2, 3) were read as (0, 1) and (1, -4) as (1, 0).
        int losses;
    } cases[] = {
        {"no entry", QVariant(), identityTable, 0},
        {"not a set", QStringLiteral("curves"), identityTable, 1},
        {"four curves", set({inverted, identity, identity, identity}), invertedMaster, 1},
        {"six curves", set({inverted, identity, identity, identity, identity, identity}), invertedMaster, 1},
        {"empty point lists", set({inverted, curve({}), curve({}), identity, identity}), invertedMaster, 2},
        {"unordered points", set({curve({point(1, 0), point(0, 1)}), identity, identity, identity, identity}),
         invertedMaster, 1},
        {"out of range and not numbers",
         set({curve({point(-2, 3), point(QStringLiteral("x"), 0.5), point(1, std::numeric_limits<double>::quiet_NaN()),
                     point(1, -4)}),
              identity, identity, identity, identity}),
         invertedMaster, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = reopened(c.stored, true);
        ASSERT_TRUE(read);
        const auto back = std::dynamic_pointer_cast<KivCurvesAdjustment>(read->rootLayers()->mergerAtIndex(1));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->readLossCount(), c.losses);
        ASSERT_EQ(back->curveMulti()->curves().size(), 5u);
        EXPECT_TRUE(testsupport::pixelBytesNear(composite(*read), through(original, c.table, false), kWidth, kHeight,
                                                4, 1));
        // What is written back must again hold five curves, whatever number was read.
        const QVariant written = back->dictionaryValue().value(QStringLiteral("curves"));
        EXPECT_EQ(written.toMap().value(QStringLiteral("curves")).toList().size(), 5);
    }
}

}  // namespace
