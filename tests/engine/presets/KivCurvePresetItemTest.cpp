// Tone curves: their samples and lookup table against worked numbers and an
// independent model of the cubic, the drags of the editor, the stored form,
// hostile stored forms, and the table following changes of the points.
#include "engine/presets/KivCurveMultiPresetItem.h"
#include "engine/presets/KivCurvePointPresetItem.h"
#include "engine/presets/KivCurvePresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/presets/CurveModelCases.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using PointPtr = KivCurvePresetItem::PointPtr;

// Builds a curve from plain coordinates, both on a 0 to 1 scale, in the order given. Each call
// makes new point items, so curves built here share none.
std::shared_ptr<KivCurvePresetItem> curveOf(const std::vector<CGPoint>& at) {
    std::vector<PointPtr> points;
    for (const CGPoint p : at) points.push_back(KivCurvePointPresetItem::initWithPoint(p));
    return KivCurvePresetItem::initWithPointsArray(points);
}

// Row r of the set's table.
std::vector<int> row(KivCurveMultiPresetItem& set, int r) {
    // Asks the set for its table on each call, so a table rebuilt after a point changed is picked
    // up. An empty result means there was no table or it could not be read; several callers check
    // for 256 entries before indexing.
    const auto table = set.storage();
    if (!table) return {};
    std::vector<uint8_t> bytes(std::size_t(table->bytesPerRow()) * std::size_t(table->size().height));
    if (!table->copyRowsTo(0, int32_t(table->size().height), bytes.data())) return {};
    // Rows are bytesPerRow apart, which may be more than the 256 bytes used, so the row start must
    // not be computed as r * 256.
    const auto start = bytes.begin() + std::ptrdiff_t(r) * table->bytesPerRow();
    // The braces take a range of iterators and widen the bytes to int, so failures print as
    // numbers and not as characters.
    return {start, start + 256};
}

// Wraps the curve in a set of one, because the table belongs to the set; the curve is then row 0.
std::vector<int> tableOf(const std::shared_ptr<KivCurvePresetItem>& curve) {
    const auto set = KivCurveMultiPresetItem::initWithCurvesArray({curve});
    return row(*set, 0);
}

// Compares as float, so the last digits of a double such as 77 / 255.0 do not matter. On a null
// point ASSERT leaves only this helper, and the calling test goes on.
void expectAt(const PointPtr& point, double x, double y) {
    ASSERT_TRUE(point);
    EXPECT_FLOAT_EQ(float(point->cgPoint().x), float(x));
    EXPECT_FLOAT_EQ(float(point->cgPoint().y), float(y));
}

TEST(KivCurvePresetItem, TablesGiveTheWorkedNumbers) {
    const auto defaults = KivCurveMultiPresetItem::defaultCurveMRGBA();
    ASSERT_EQ(defaults->curves().size(), 5u);
    const auto table = defaults->storage();
    ASSERT_TRUE(table);
    // One column for each input byte and one row for each curve.
    EXPECT_EQ(table->size().width, 256);
    EXPECT_EQ(table->size().height, 5);
    EXPECT_EQ(table->format(), 1);
    EXPECT_EQ(table->name(), QStringLiteral("Curve"));
    for (int r = 0; r < 5; ++r) {
        const std::vector<int> bytes = row(*defaults, r);
        ASSERT_EQ(bytes.size(), 256u);
        // The default curves change nothing: input byte k gives output byte k in each of the five
        // rows.
        for (int k = 0; k < 256; ++k) EXPECT_EQ(bytes[std::size_t(k)], k) << r;
    }
    const auto& identity = defaults->curves().front()->flatSamples();
    for (int k = 0; k < 256; ++k) EXPECT_NEAR(identity[std::size_t(k)], k / 255.0, 1e-6);

    // Lifts the middle, input 128, to 191 and leaves the ends in the corners.
    const std::vector<int> lifted = tableOf(curveOf({{0, 0}, {128 / 255.0, 191 / 255.0}, {1, 1}}));
    ASSERT_EQ(lifted.size(), 256u);
    // The curve passes through its points exactly (0, 128 and 255) and bends between them: at 64 a
    // straight line would give 95.5, the cubic gives 107.
    const std::pair<int, int> expected[] = {{0, 0},     {32, 55},   {64, 107},  {96, 154},  {127, 190},
                                            {128, 191}, {160, 218}, {192, 235}, {224, 247}, {255, 255}};
    for (const auto& [k, byte] : expected) EXPECT_EQ(lifted[std::size_t(k)], byte) << k;

    // The end points lie inside the range, at heights 51 / 255 = 0.2 and 204 / 255 = 0.8. Before
    // the first and after the last the curve stays level instead of running on along its slope.
    const auto inner = curveOf({{64 / 255.0, 51 / 255.0}, {191 / 255.0, 204 / 255.0}});
    const auto& s = inner->flatSamples();
    for (int k = 0; k <= 64; ++k) EXPECT_NEAR(s[std::size_t(k)], 0.2, 1e-6) << k;
    for (int k = 191; k < 256; ++k) EXPECT_NEAR(s[std::size_t(k)], 0.8, 1e-6) << k;
}

// Twenty random curves against the independent model's bytes.
TEST(KivCurvePresetItem, TablesFollowTheModelOfTheCubic) {
    // The cases give points in steps of 0 to 255, hence the division. A difference of one level is
    // allowed, as two separate calculations may round a value near a half differently.
    for (const CurveModelCase& c : curveModelCases()) {
        std::vector<CGPoint> at;
        for (const auto& p : c.points) at.push_back(CGPointMake(p[0] / 255.0, p[1] / 255.0));
        const auto curve = curveOf(at);
        const std::vector<int> bytes = tableOf(curve);
        ASSERT_EQ(bytes.size(), 256u);
        for (int k = 0; k < 256; ++k)
            EXPECT_NEAR(bytes[std::size_t(k)], c.bytes[std::size_t(k)], 1) << curve->description().toStdString() << " at " << k;
    }
}

TEST(KivCurvePresetItem, DragsHideStopAndDelete) {
    const auto curve = KivCurvePresetItem::test2Curve();
    const PointPtr middle = curve->points()[1];
    curve->activatePoint(middle);
    // Dragging the middle point out past the left edge hides it but keeps it in the curve, so the
    // drag can still bring it back.
    curve->moveActivePointToLocation(CGPointMake(-0.6, 0.5));
    EXPECT_EQ(curve->hiddenPoint(), middle);
    EXPECT_NEAR(curve->flatSamples()[128], 128 / 255.0, 1e-6) << "hidden: the two ends alone";
    // Back inside, the point shows again and snaps to whole steps of 1/255: 0.3 is 76.5 steps and
    // becomes 77, 0.5 is 127.5 and becomes 128.
    curve->moveActivePointToLocation(CGPointMake(0.3, 0.5));
    EXPECT_FALSE(curve->hiddenPoint());
    expectAt(middle, 77 / 255.0, 128 / 255.0);
    // Leaving through the top hides it as well. Only the end of the drag deletes a hidden point,
    // and it clears both the active and the hidden point.
    curve->moveActivePointToLocation(CGPointMake(0.5, 1.7));
    ASSERT_EQ(curve->hiddenPoint(), middle);
    curve->endMovingActivePoint();
    EXPECT_EQ(curve->points().size(), 2u);
    EXPECT_FALSE(curve->activePoint());
    EXPECT_FALSE(curve->hiddenPoint());
    EXPECT_TRUE(curve->isIdentityCurve());

    // The first point goes to the corner and is never hidden.
    const auto other = KivCurvePresetItem::test2Curve();
    other->activatePoint(other->points().front());
    // An end point is held at the edges instead: x = -3 becomes 0 and y = 5 becomes 1. Ending the
    // drag therefore leaves all three points.
    other->moveActivePointToLocation(CGPointMake(-3, 5));
    EXPECT_FALSE(other->hiddenPoint());
    expectAt(other->points().front(), 0, 1);
    other->endMovingActivePoint();
    EXPECT_EQ(other->points().size(), 3u);

    // Onto the right neighbour: stopped one step to its left.
    other->activatePoint(other->points()[1]);
    // The right neighbour sits at step 255, so the point stops at 254. Two points at one x would
    // leave no width between them.
    other->moveActivePointToLocation(CGPointMake(1, 0.5));
    expectAt(other->points()[1], 254 / 255.0, 128 / 255.0);
    // A coordinate that is not a number is ignored, and the point keeps its last position.
    other->moveActivePointToLocation(CGPointMake(std::nan(""), 0.5));
    expectAt(other->points()[1], 254 / 255.0, 128 / 255.0);
}

TEST(KivCurvePresetItem, AddsFindsAndDeletesPoints) {
    const auto curve = KivCurvePresetItem::defaultCurve();
    const PointPtr added = curve->addPointAtLocation(CGPointMake(0.3, 0.3));
    ASSERT_EQ(curve->points().size(), 3u);
    EXPECT_EQ(curve->points()[1], added);
    expectAt(added, 77 / 255.0, 77 / 255.0);
    // The new point lies exactly on the diagonal, so the shape is unchanged; still, a curve with
    // an extra point does not count as the identity.
    EXPECT_FALSE(curve->isIdentityCurve());
    curve->deletePoint(added);
    // Both ends are equally far from the centre, and the tie goes to the later point.
    EXPECT_EQ(curve->nearestPointWithLocation(CGPointMake(0.5, 0.5)), curve->points().back());
    EXPECT_EQ(curve->indexOfPoint(curve->points().back()), 1);
    EXPECT_EQ(curve->pointNextToPoint(curve->points().front()), curve->points().back());
    EXPECT_FALSE(curve->pointPrevToPoint(curve->points().front()));
    EXPECT_NEAR(curve->distanceFromLocation(CGPointMake(0.5, 0.5)), 0, 1e-6);
    // The distance runs to the nearest place on the curve, not straight down: from the corner (0,
    // 1) to the diagonal it is the square root of 0.5, about 0.707.
    EXPECT_NEAR(curve->distanceFromLocation(CGPointMake(0, 1)), std::sqrt(0.5), 1e-5);

    // A point added on an end point is deleted alone: the end stays.
    const PointPtr onEnd = curve->addPointAtLocation(CGPointMake(1, 1));
    ASSERT_EQ(curve->points().size(), 3u);
    // Two points now share one position, so deletion has to go by the item itself and not by its
    // coordinates.
    curve->deletePoint(onEnd);
    ASSERT_EQ(curve->points().size(), 2u);
    expectAt(curve->points().back(), 1, 1);
    EXPECT_NE(curve->points().back(), onEnd);
}

// The stored form round trip, and the table following a point moved through
// its property set.
TEST(KivCurvePresetItem, StoredFormRoundTripsAndTheTableFollowsItsPoints) {
    const auto set = KivCurveMultiPresetItem::initWithCurvesArray(
        {KivCurvePresetItem::defaultCurve(), KivCurvePresetItem::test1Curve(), KivCurvePresetItem::test2Curve()});
    const QVariantMap stored = set->dictionaryValue();
    const QVariantList curves = stored.value(QStringLiteral("curves")).toList();
    ASSERT_EQ(curves.size(), 3);
    const QVariantMap point = curves[1].toMap().value(QStringLiteral("points")).toList()[1].toMap();
    EXPECT_EQ(point.value(QStringLiteral("name")).toString(), QStringLiteral("p"));
    // 0.9 is 229.5 steps: rounded half away from zero.
    EXPECT_NEAR(point.value(QStringLiteral("properties")).toMap().value(QStringLiteral("y")).toDouble(), 230 / 255.0, 1e-6);
    // Passing through JSON shows that the stored form uses only types JSON can hold and that its
    // numbers survive the trip.
    const QVariantMap json = QJsonDocument::fromVariant(stored).toVariant().toMap();
    const auto read = KivCurveMultiPresetItem::initWithDictionary(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->readLossCount(), 0);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(row(*read, r), row(*set, r)) << r;

    const auto copy = std::static_pointer_cast<KivCurveMultiPresetItem>(set->copy());
    // Reading the row first makes the set build its table, so the next check shows that an
    // existing table is dropped and not merely that a first one is right.
    const std::vector<int> before = row(*set, 2);
    // Changes the point through its property set, without calling the curve or the set; the news
    // has to travel up from the point.
    set->curves()[2]->points()[1]->properties()->setFloat(0.9f, QStringLiteral("y"));
    EXPECT_NE(row(*set, 2), before) << "the point's change drops the table";
    EXPECT_EQ(row(*copy, 2), before) << "the copy holds points of its own";
}

// Stored curves that would divide by zero or carry values that are not
// numbers give finite tables; what could not be read is counted.
TEST(KivCurvePresetItem, HostileStoredCurvesGiveFiniteTables) {
    // Takes QVariant so that a coordinate can be text or not a number as well as a normal value.
    const auto point = [](QVariant x, QVariant y) {
        return QVariantMap{{QStringLiteral("name"), QStringLiteral("p")},
                           {QStringLiteral("properties"), QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}}}};
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The losses are values that could not be taken as they stood: one for the text, one for the
    // value that is not a number, two for the huge coordinates in two points. Equal or unsorted x
    // values are readable and count as none.
    const struct {
        const char* what;
        QVariantList points;
        int losses;
    } cases[] = {
        {"equal x inside", {point(0, 0), point(0.5, 0.2), point(0.5, 0.9), point(1, 1)}, 0},
        {"equal x at the ends", {point(0, 0), point(0, 1), point(1, 0), point(1, 1)}, 0},
        {"unsorted, sharing a chord's x", {point(0.5, 0), point(0.2, 1), point(0.5, 0.5), point(0.9, 0.1)}, 0},
        {"not a number", {point(0, 0), point(nan, 0.5), point(1, 1)}, 1},
        {"text", {point(0, 0), point(QStringLiteral("half"), 0.5), point(1, 1)}, 1},
        {"huge", {point(-1e30, 0), point(0.5, 1e30), point(1, 1)}, 2},
        {"a single point", {point(0.4, 0.6)}, 0},
        {"no points", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantMap stored{{QStringLiteral("name"), QStringLiteral("c")},
                                 {QStringLiteral("properties"), QVariantMap{}},
                                 {QStringLiteral("points"), c.points}};
        const auto curve = KivCurvePresetItem::initWithDictionary(stored);
        ASSERT_TRUE(curve);
        EXPECT_EQ(curve->readLossCount(), c.losses);
        // Equal x values give a zero width to divide by, so a missing guard would show up here as
        // an infinite or undefined sample.
        for (const float s : curve->flatSamples()) {
            EXPECT_TRUE(std::isfinite(s));
            EXPECT_GE(s, 0);
            EXPECT_LE(s, 1);
        }
        EXPECT_EQ(tableOf(curve).size(), 256u);
    }
    const auto single = KivCurvePresetItem::initWithDictionary(
        {{QStringLiteral("points"), QVariantList{point(0.4, 0.6)}}});
    // One point makes a level curve at its own height: 0.6 * 255 = 153 for each input.
    EXPECT_EQ(tableOf(single), std::vector<int>(256, 153));
    const auto none = KivCurvePresetItem::initWithDictionary({{QStringLiteral("points"), QVariantList{}}});
    // Without points there is no height to take, and the table is zero throughout rather than the
    // identity.
    EXPECT_EQ(tableOf(none), std::vector<int>(256, 0));
    // The text entry is not a curve, so it is dropped and counted as one loss. The empty map is
    // still accepted as a curve, which leaves one in the set.
    const auto set = KivCurveMultiPresetItem::initWithDictionary(
        {{QStringLiteral("curves"), QVariantList{QStringLiteral("x"), QVariantMap{}}}});
    ASSERT_TRUE(set);
    EXPECT_EQ(set->curves().size(), 1u);
    EXPECT_EQ(set->readLossCount(), 1);
}

}  // namespace
