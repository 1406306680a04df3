/*
 * Tips are set up through their properties and then asked for a rendering, which is compared with
 * coverage worked out here in double precision. Circles and squares share one falloff rule and
 * differ in how distance and radii are found, while image tips are checked through their sizes and
 * pixels. Other tests follow a rendering through its life: it is kept while nothing changes,
 * dropped on a change, and joined by scaled levels on demand. Rendered tips carry a one-pixel
 * clear border, so shape pixel (x, y) sits at (x + 1, y + 1) in a tip.
 */
#include "engine/brush/KivCircleStamp.h"
#include "engine/brush/KivImageStamp.h"
#include "engine/brush/KivSquareStamp.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivUnimplementedMethodError.h"
#include "tests/engine/brush/StampTestSupport.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <numbers>

namespace {

// The coverage a tip's rule gives, computed here from the falloff's own formula.
double referenceFalloff(double x) {
    // Returning here also keeps the entries in range: below 1, k is at most 16597 and k + 1 at
    // most 16598, the last entry.
    if (x >= 1.0) return 0.0;
    // The table entry i holds the easing at u(i); invert u to find where x falls.
    const auto entry = [](int i) {
        const double u = 1.0 - std::pow(1.0 - (i + 1) / 16600.0, 1.66);
        return (std::sin((1.0 - u) * std::numbers::pi - std::numbers::pi / 2.0) + 1.0) / 2.0;
    };
    const double p = 16598.0 * x;
    const int k = int(p);
    return entry(k) + (entry(k + 1) - entry(k)) * (p - k);
}

// Takes the distance d from the core, the outer radius R where coverage ends, the radius Q where
// the edge ramp starts, and the hardness h as the fraction of R that stays fully covered.
double referenceCoverage(double d, double R, double Q, double h) {
    const double core = h * R;
    // The order matters. With hardness 1 the core equals R, and d equal to R passes the first two
    // tests, so the zero check stops a division by zero. With R 20 and h 0.6 the core is 12, and d
    // 16 reads the falloff at 0.5.
    double v = d > R ? 0.0 : d < core ? 1.0 : (R - core) == 0.0 ? 0.0 : referenceFalloff((d - core) / (R - core));
    // The last stretch fades linearly on top of the falloff: with Q 19.5 and R 20.5, d 20 halves
    // the value. At d equal to R the fmod wraps to 0 and leaves v unscaled, but v is already 0
    // there.
    if (Q < d && d <= R) v *= 1.0 - std::fmod((d - Q) / (R - Q), 1.0);
    return v;
}

// Compares a rendered tip with its reference; on failure writes both beside the log.
::testing::AssertionResult tipNear(const std::vector<float>& actual, const std::vector<double>& expected, int width,
                                   double tolerance, const char* name) {
    if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "sizes differ";
    double worst = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const double d = std::abs(actual[i] - expected[i]);
        // The strict comparison keeps the first pixel in row order when several share the largest
        // difference.
        if (d > worst) worst = d, at = i;
    }
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    const int height = int(actual.size()) / width;
    QImage a(width, height, QImage::Format_Grayscale8), e(width, height, QImage::Format_Grayscale8),
        diff(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            // Clamping comes first because converting a float outside the range of uint8_t is
            // undefined.
            a.scanLine(y)[x] = uint8_t(std::clamp(actual[i], 0.0f, 1.0f) * 255);
            e.scanLine(y)[x] = uint8_t(std::clamp(expected[i], 0.0, 1.0) * 255);
            // Differences are drawn ten times stronger, so 0.1 already shows as white and small
            // errors can be seen.
            diff.scanLine(y)[x] = uint8_t(std::min(255.0, std::abs(actual[i] - expected[i]) * 2550));
        }
    a.save(QStringLiteral("%1-actual.png").arg(name));
    e.save(QStringLiteral("%1-expected.png").arg(name));
    diff.save(QStringLiteral("%1-difference.png").arg(name));
    return ::testing::AssertionFailure() << "largest difference " << worst << " at pixel (" << at % width << ", "
                                         << at / width << "); images written as " << name << "-*.png";
}

// Adds nothing to the shared fixture and only gives these tests their own suite name.
class KivStampTest : public StampTest {};

TEST_F(KivStampTest, CircleSidesFollowTheHardnessBand) {
    struct Case {
        float diameter;
        int fixedSize;
        int side;
    };
    // An even fixed size is rendered one pixel wider, so the side is odd and a middle pixel
    // exists: 10 becomes 11 and 106 becomes 107, while 21 stays. The fixed size itself can exceed
    // the diameter, as 106 does for 100.
    for (const Case& c : {Case{10, 10, 11}, Case{100, 106, 107}, Case{20, 21, 21}}) {
        auto stamp = KivCircleStamp::stamp();
        stamp->properties()->setFloat(c.diameter, QStringLiteral("diameter"));
        EXPECT_EQ(stamp->fixedStorageSizeForSize(int(c.diameter)), c.fixedSize) << c.diameter;
        const auto prepared = stamp->storage();
        ASSERT_TRUE(prepared);
        // The prepared tip carries a one-pixel transparent border.
        EXPECT_EQ(prepared->size(), CGSizeMake(c.side + 2, c.side + 2)) << c.diameter;
        EXPECT_EQ(prepared->format(), KivPixelFormat::OneComponentHalf);
    }
    auto hard = KivCircleStamp::stamp();
    hard->properties()->setFloat(1, QStringLiteral("hardness"));
    // At full hardness there is no soft band to make room for, so the size stays as given.
    EXPECT_EQ(hard->fixedStorageSizeForSize(37), 37);
}

TEST_F(KivStampTest, CircleMatchesItsCoverageRule) {
    for (float squeeze : {1.0f, 0.5f}) {
        auto stamp = KivCircleStamp::stamp();
        stamp->properties()->setFloat(40, QStringLiteral("diameter"));
        stamp->properties()->setFloat(0.6f, QStringLiteral("hardness"));
        stamp->properties()->setFloat(squeeze, QStringLiteral("squeeze"));
        const auto tip = stamp->storage();
        ASSERT_TRUE(tip);
        // Takes off the border, leaving the side of the shape itself.
        const int N = tip->width() - 2;
        const double S = stamp->fixedStorageSizeForSize(40);
        // The centre follows the rendered side N, but the radii follow the fixed size S, which may
        // be one less. An S of 46 gives N 47, c 23.5, E 22.5 and F 23.5. G is the squeezed inner
        // radius along y.
        const double c = N / 2.0, E = S / 2 - 0.5, F = E + 1, G = double(squeeze) * E;
        std::vector<double> expected(std::size_t(tip->width() * tip->height()), 0.0);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                // Coverage is sampled at pixel centres, hence the half added to each index.
                const double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::hypot(dx, dy);
                double R = F, Q = E;
                if (squeeze != 1.0f) {
                    // With dx as the first argument the angle is measured from the y axis, so the
                    // sine belongs to x and the cosine to y. R and Q are then the polar radii of
                    // two ellipses: R reaches F along x and G + 1 along y, Q reaches E and G.
                    const double th = std::atan2(dx, dy), s = std::sin(th), co = std::cos(th);
                    R = F * (G + 1) / std::sqrt(s * s * (G + 1) * (G + 1) + co * co * F * F);
                    Q = G * E / std::sqrt(s * s * G * G + co * co * E * E);
                }
                expected[std::size_t((y + 1) * tip->width() + x + 1)] = referenceCoverage(d, R, Q, 0.6);
            }
        // Half floats hold about three decimal digits.
        EXPECT_TRUE(tipNear(valuesOf(*tip), expected, tip->width(), 2e-3, squeeze == 1.0f ? "circle" : "ellipse"));
        // The squeeze shrinks the height only: the middle row reaches further than the middle column.
        const auto values = valuesOf(*tip);
        const int mid = tip->width() / 2;
        // Counts the pixels above half coverage on the two middle lines, which measures the width
        // and height of the shape without depending on its soft edge.
        int rowReach = 0, columnReach = 0;
        for (int i = 0; i < tip->width(); ++i) {
            rowReach += values[std::size_t(mid * tip->width() + i)] > 0.5f;
            columnReach += values[std::size_t(i * tip->width() + mid)] > 0.5f;
        }
        if (squeeze == 1.0f)
            EXPECT_EQ(rowReach, columnReach);
        else
            EXPECT_NEAR(columnReach, rowReach / 2.0, 2.0);
    }
}

TEST_F(KivStampTest, SquareBorderSetsCoreAndMargin) {
    auto stamp = KivSquareStamp::stamp();
    stamp->properties()->setFloat(1, QStringLiteral("hardness"));
    stamp->properties()->setFloat(1, QStringLiteral("border"));
    stamp->properties()->setFloat(20, QStringLiteral("diameter"));
    ASSERT_EQ(stamp->fixedStorageSizeForSize(20), 20);
    // Border 1 asks for no core, but Bx has a minimum of 1. That leaves 20 / 2 - 1 = 9 for the
    // margin Ix, while By may be 0 and Iy takes all 10. Both halves still add up to 10, so the tip
    // is 20 plus the border.
    const auto g = stamp->geometryForStorageSize(20);
    EXPECT_EQ(g.Bx, 1);
    EXPECT_EQ(g.Ix, 9);
    EXPECT_EQ(g.By, 0);
    EXPECT_EQ(g.Iy, 10);
    const auto tip = stamp->storage();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->size(), CGSizeMake(22, 22));

    // Border 0: core to the edge, so the corners are solid.
    auto square = KivSquareStamp::stamp();
    square->properties()->setFloat(0, QStringLiteral("border"));
    square->properties()->setFloat(1, QStringLiteral("hardness"));
    square->properties()->setFloat(12, QStringLiteral("diameter"));
    const auto solid = square->storage();
    const auto values = valuesOf(*solid);
    // Index width + 1 is the first pixel inside the clear border, the corner of the shape, and
    // index 0 is the border itself.
    EXPECT_EQ(values[std::size_t(1 * solid->width() + 1)], 1.0f);
    EXPECT_EQ(values[0], 0.0f);
}

TEST_F(KivStampTest, SquareMatchesItsCoverageRule) {
    for (float squeeze : {1.0f, 0.6f}) {
        auto stamp = KivSquareStamp::stamp();
        stamp->properties()->setFloat(30, QStringLiteral("diameter"));
        stamp->properties()->setFloat(0.5f, QStringLiteral("hardness"));
        stamp->properties()->setFloat(0.7f, QStringLiteral("border"));
        stamp->properties()->setFloat(squeeze, QStringLiteral("squeeze"));
        const auto tip = stamp->storage();
        ASSERT_TRUE(tip);
        const double S = stamp->fixedStorageSizeForSize(30);
        // The float value 0.7f is kept, since the tip is given that value and the double 0.7 could
        // round differently below.
        const double b = 0.7f, q = squeeze;
        const double Bx = std::max(std::round((1 - b) * S) / 2, 1.0), Ix = std::max(std::round(S / 2 - Bx), 0.0);
        const double By = std::max(std::round((1 - b) * q * S) / 2, 0.0), Iy = std::max(std::round(q * S / 2 - By), 1.0);
        const double Wx = Bx + Ix, Wy = By + Iy;
        ASSERT_EQ(tip->size(), CGSizeMake(2 * Wx + 2, 2 * Wy + 2));
        std::vector<double> expected(std::size_t(tip->width() * tip->height()), 0.0);
        for (int y = 0; y < 2 * Wy; ++y)
            for (int x = 0; x < 2 * Wx; ++x) {
                const double dx = x + 0.5 - Wx, dy = y + 0.5 - Wy;
                // How far the pixel lies beyond the core on each axis. When neither is positive
                // the pixel is in the core, d stays 0 and the coverage is full.
                const double ex = std::abs(dx) - Bx, ey = std::abs(dy) - By;
                double d = 0, R = Iy + 1, Q = Iy;
                if (ex > 0 && ey > 0) {
                    d = std::hypot(ex, ey);
                    if (squeeze != 1.0f) {
                        // The signs put back here choose the quadrant only. The sine and cosine
                        // are squared below, so the four corners get the same radii.
                        const double th = std::atan2(ex * (dx < 0 ? -1 : 1), ey * (dy < 0 ? -1 : 1));
                        const double s = std::sin(th), c = std::cos(th);
                        R = (Ix + 1) * (Iy + 1) / std::sqrt(s * s * (Iy + 1) * (Iy + 1) + c * c * (Ix + 1) * (Ix + 1));
                        Q = Ix * Iy / std::sqrt(s * s * Iy * Iy + c * c * Ix * Ix);
                    }
                } else if (ey > 0) {
                    d = ey;
                } else if (ex > 0) {
                    d = ex;
                    // Squeezed tips have different margins per axis, so the sides need Ix in place
                    // of the Iy set above. Unsqueezed, the two agree unless one of the minimums
                    // applies.
                    if (squeeze != 1.0f) R = Ix + 1, Q = Ix;
                }
                expected[std::size_t((y + 1) * tip->width() + x + 1)] = referenceCoverage(d, R, Q, 0.5);
            }
        EXPECT_TRUE(tipNear(valuesOf(*tip), expected, tip->width(), 2e-3, squeeze == 1.0f ? "square" : "squeezed-square"));
    }
}

TEST_F(KivStampTest, SizesFollowTheProperties) {
    auto stamp = KivCircleStamp::stamp();
    stamp->properties()->setFloat(10.5f, QStringLiteral("diameter"));
    // The diameter is rounded to whole pixels, so 10.5 counts as 11. A maximum of 8 then caps it,
    // and a maximum of 0 means no cap.
    EXPECT_EQ(stamp->clampedDiameter(), 11.0f);
    stamp->setMaxSize(8);
    EXPECT_EQ(stamp->clampedDiameter(), 8.0f);
    stamp->setMaxSize(0);
    EXPECT_EQ(stamp->clampedDiameter(), 11.0f);
    stamp->properties()->setFloat(0.5f, QStringLiteral("squeeze"));
    // Spacing takes the squeezed side, 11 * 0.5 = 5.5, while scatter keeps both sides.
    EXPECT_EQ(stamp->spacingSize(), 5.5f);
    EXPECT_EQ(stamp->scatterSize(), CGPointMake(11, 5.5));
    EXPECT_EQ(stamp->infoSize(), 11);  // the property keeps whole pixels
    // Read before the first rendering, when the count is 11 * 11 = 121. The storage() call below
    // is made only for its effect on the count, which becomes 242.
    const quint64 before = stamp->sizeInBytes();
    stamp->storage();
    EXPECT_EQ(stamp->sizeInBytes(), 2 * before);
    EXPECT_EQ(before, 11u * 11u);
}

TEST_F(KivStampTest, SizesFollowPropertiesChangedReplacedOrOfACopy) {
    auto stamp = KivCircleStamp::stamp();
    auto& set = *stamp->properties();
    set.setFloat(10, QStringLiteral("diameter"));
    set.setFloat(0.5f, QStringLiteral("squeeze"));
    EXPECT_EQ(stamp->spacingSize(), 5.0f);
    // The spacing has already been read once, so a size remembered from that read would still give
    // 5 here instead of 30 * 0.5 = 15.
    set.setFloat(30, QStringLiteral("diameter"));
    EXPECT_EQ(stamp->spacingSize(), 15.0f);
    EXPECT_EQ(stamp->scatterSize(), CGPointMake(30, 15));
    // Another property under the key is the one read from then on.
    const auto squeeze = KivProperty::property();
    set.addProperty(squeeze, QStringLiteral("squeeze"));
    // The value is set on the property itself, not through the set, and the tip still has to see
    // it.
    squeeze->setValue(0.25f);
    EXPECT_EQ(stamp->scatterSize(), CGPointMake(30, 7.5));
    squeeze->setValue(1);
    EXPECT_EQ(stamp->spacingSize(), 30.0f);
    // A copy reads its own properties, not those of the tip it was copied from.
    const auto copy = std::dynamic_pointer_cast<KivShapeStamp>(stamp->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->spacingSize(), 30.0f);
    // The squeeze was 1 when the copy was made, so 12 holds for both sides, and the original must
    // stay at 30.
    copy->properties()->setFloat(12, QStringLiteral("diameter"));
    EXPECT_EQ(copy->scatterSize(), CGPointMake(12, 12));
    EXPECT_EQ(stamp->scatterSize(), CGPointMake(30, 30));
}

TEST_F(KivStampTest, EveryChangeDropsTheRenderingsAndSameValuesKeepThem) {
    auto stamp = KivCircleStamp::stamp();
    const auto first = stamp->storage();
    // The three setters are given the values the tip already has, so they must not count as
    // changes. The comparison below is by identity, not by pixels.
    stamp->setMaxSize(0);
    stamp->setHardEdges(false);
    stamp->setMagnificationMipmapScale(0);
    EXPECT_EQ(stamp->storage(), first);
    // Builds the scaled levels too, so that the change of angle has both kinds of rendering to
    // drop.
    stamp->storageWithScale(CGPointMake(0.3, 0.3));
    ASSERT_TRUE(stamp->areMipmapsReady());
    stamp->properties()->setFloat(0.5f, QStringLiteral("angle"));
    EXPECT_FALSE(stamp->areMipmapsReady());
    // Dropping a rendering cleans it up even while someone else still holds it, so a caller cannot
    // keep using an old tip after a change.
    EXPECT_TRUE(first->isCleanedUp());
    EXPECT_NE(stamp->storage(), first);
    EXPECT_EQ(stamp->angle(), stamp->properties()->floatForKey(QStringLiteral("angle")));
    // The angle may come back slightly different from what was set, hence the tolerance, but the
    // tip and its property must agree exactly.
    EXPECT_NEAR(stamp->angle(), 0.5f, 1e-4);
}

TEST_F(KivStampTest, HardEdgesThresholdTheTip) {
    auto stamp = KivCircleStamp::stamp();
    stamp->properties()->setFloat(30, QStringLiteral("diameter"));
    // A low hardness gives a wide soft band, so without the threshold many pixels would lie
    // between 0 and 1.
    stamp->properties()->setFloat(0.2f, QStringLiteral("hardness"));
    stamp->setHardEdges(true);
    const auto values = valuesOf(*stamp->storage());
    int ones = 0;
    for (float v : values) {
        ASSERT_TRUE(v == 0.0f || v == 1.0f) << v;
        ones += v == 1.0f;
    }
    // An empty tip would pass the loop above, so a fair number of full pixels is required as well.
    EXPECT_GT(ones, 100);
}

TEST_F(KivStampTest, LevelsServeScaledDabs) {
    auto stamp = KivCircleStamp::stamp();
    stamp->properties()->setFloat(64, QStringLiteral("diameter"));
    // The flag starts at the opposite of the expected answer, so finding it false proves that the
    // call wrote it.
    bool smallest = true;
    EXPECT_EQ(stamp->storageWithScale(CGPointMake(1, 1), &smallest), stamp->storage());
    // Full scale is answered by the ordinary tip, and the levels are not built for it.
    EXPECT_FALSE(stamp->areMipmapsReady());

    // The axes ask for different scales, and the level for the smaller one, 0.5, is returned.
    const auto half = stamp->storageWithScale(CGPointMake(0.5, 0.7), &smallest);
    ASSERT_TRUE(stamp->areMipmapsReady());
    EXPECT_EQ(half->mipmapScale(), 0.5f);
    EXPECT_FALSE(smallest);
    float previous = 1.0f;
    // Levels are listed from the largest scale to the smallest. A width of 3 is the least that can
    // hold one pixel of shape between the two border pixels.
    for (const auto& level : stamp->mipmapStorages()) {
        EXPECT_LT(level->mipmapScale(), previous);
        EXPECT_GE(level->width(), 3);
        previous = level->mipmapScale();
    }
    // A scale below the whole list gets the last level, and the flag tells the caller that nothing
    // smaller exists.
    const auto tiny = stamp->storageWithScale(CGPointMake(0.001, 0.001), &smallest);
    EXPECT_TRUE(smallest);
    EXPECT_EQ(tiny, stamp->mipmapStorages().back());
    // A scale above every level draws the full tip.
    EXPECT_EQ(stamp->storageWithScale(CGPointMake(1.5, 2), &smallest), stamp->storage());
    EXPECT_FALSE(smallest);
}

TEST_F(KivStampTest, MagnifiedLevelLeavesTheSizeAsItWas) {
    auto stamp = KivCircleStamp::stamp();
    stamp->properties()->setFloat(30, QStringLiteral("diameter"));
    // Three times 30 is 90, above this maximum. The enlarged level must still be rendered, and
    // afterwards both the value and the maximum must read as they did before.
    stamp->updateSizePropertyMaximumValue(50);
    stamp->setMagnificationMipmapScale(3);
    const auto enlarged = stamp->storageWithScale(CGPointMake(2.5, 2.5));
    ASSERT_TRUE(enlarged);
    EXPECT_EQ(enlarged->mipmapScale(), 3.0f);
    // The enlarged level joins the same descending list, so it comes first.
    EXPECT_EQ(enlarged, stamp->mipmapStorages().front());
    const auto size = stamp->properties()->propertyForKey(QStringLiteral("diameter"));
    EXPECT_EQ(size->value(), 30.0f);
    EXPECT_EQ(size->maximumValue(), 50.0f);
    // The ordinary tip keeps its own side: the fixed size, two border pixels, and one more when
    // that size is even.
    EXPECT_EQ(stamp->storage()->width(), stamp->fixedStorageSizeForSize(30) + 2 + (stamp->fixedStorageSizeForSize(30) % 2 == 0));

    auto huge = KivCircleStamp::stamp();
    huge->properties()->setFloat(3000, QStringLiteral("diameter"));
    huge->properties()->setFloat(1, QStringLiteral("hardness"));
    huge->setMagnificationMipmapScale(2);
    huge->addMipmapStorages();
    // Twice 3000 would be 6000 pixels, so the enlarged level has to be held back to this width,
    // border included.
    EXPECT_LE(huge->mipmapStorages().front()->width(), 4003);
}

TEST_F(KivStampTest, AllLevelsPrunedGivesTheFullTip) {
    auto stamp = KivCircleStamp::stamp();
    // A tip this small has no usable reduced level. The list then counts as ready while being
    // empty, so code that reads its last entry must check for that first. The full tip is returned
    // and reported as the smallest.
    stamp->properties()->setFloat(1, QStringLiteral("diameter"));
    stamp->properties()->setFloat(1, QStringLiteral("hardness"));
    bool smallest = false;
    const auto tip = stamp->storageWithScale(CGPointMake(0.5, 0.5), &smallest);
    EXPECT_TRUE(stamp->areMipmapsReady());
    EXPECT_TRUE(stamp->mipmapStorages().empty());
    EXPECT_TRUE(smallest);
    EXPECT_EQ(tip, stamp->storage());
}

TEST_F(KivStampTest, EqualityCopiesAndStoredForm) {
    auto a = KivCircleStamp::stamp();
    auto b = KivCircleStamp::stamp();
    auto square = KivSquareStamp::stamp();
    EXPECT_TRUE(a->isEqual(*b));
    // Equality is asked in both directions, since each side runs its own type's comparison.
    EXPECT_FALSE(a->isEqual(*square));
    EXPECT_FALSE(square->isEqual(*a));
    b->properties()->setFloat(0.3f, QStringLiteral("squeeze"));
    EXPECT_FALSE(a->isEqual(*b));

    a->properties()->setFloat(1.25f, QStringLiteral("angle"));
    a->properties()->setFloat(55, QStringLiteral("diameter"));
    const auto copy = std::dynamic_pointer_cast<KivStamp>(a->copy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqual(*a));
    EXPECT_EQ(copy->angle(), a->angle());
    EXPECT_NEAR(copy->angle(), 1.25f, 1e-4);

    const QVariantMap dictionary = a->dictionaryValue();
    EXPECT_EQ(dictionary.value(QStringLiteral("type")).toString(), QStringLiteral("circle"));
    // The type name in the dictionary selects the class to create. A name that is not known, as
    // below, gives null instead of a default tip.
    const auto read = KivStamp::stampWithDictionary(dictionary);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type(), KivStampTypeCircle);
    EXPECT_TRUE(read->isEqual(*a));
    EXPECT_EQ(read->angle(), a->angle());

    QVariantMap unknown = dictionary;
    unknown.insert(QStringLiteral("type"), QStringLiteral("triangle"));
    EXPECT_EQ(KivStamp::stampWithDictionary(unknown), nullptr);
    // Type numbers without a class give null as well. Number 2 must mean the square both by name
    // and by class.
    EXPECT_EQ(KivStamp::classFromType(4), nullptr);
    EXPECT_EQ(KivStamp::typeFromName(QStringLiteral("square")), 2);
    EXPECT_EQ(KivStamp::classFromType(2), &KivSquareStamp::itemClass());
}

TEST_F(KivStampTest, AnAngleClampedToAHalfTurnIsReadBackExactly) {
    const QString angle = QStringLiteral("angle");
    // The first two lie beyond a half turn and are clamped to it. The other two are the limits
    // themselves and must pass unchanged.
    for (const float typed : {4.0f, -4.0f, std::numbers::pi_v<float>, -std::numbers::pi_v<float>}) {
        SCOPED_TRACE(typed);
        const auto tip = KivSquareStamp::stamp();
        tip->properties()->setFloat(typed, angle);
        const float clamped = std::copysign(std::numbers::pi_v<float>, typed);
        EXPECT_EQ(tip->angle(), clamped);
        // Through the text of a saved file and back.
        const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(tip->dictionaryValue())).toJson();
        const auto read = KivStamp::stampWithDictionary(QJsonDocument::fromJson(text).object().toVariantMap());
        ASSERT_TRUE(read);
        // Compared without a tolerance: an angle at the limit must survive the conversion to text
        // and back without drifting by a single bit.
        EXPECT_EQ(read->properties()->floatForKey(angle), clamped);
        EXPECT_EQ(read->angle(), clamped);
    }
}

TEST_F(KivStampTest, TheBaseHasNoShapeOfItsOwn) {
    // Overrides the type alone, so the calls below reach the base class, which throws for whatever
    // a shape has to supply.
    class Bare : public KivStamp {
    public:
        qint64 type() const override { return 9; }
    };
    auto bare = KivPresetItem::make<Bare>();
    EXPECT_THROW(bare->sizePropertyName(), KivUnimplementedMethodError);
    EXPECT_THROW(bare->render(), KivUnimplementedMethodError);
}

TEST_F(KivStampTest, RefusesTipsBeyondTheStorageLimits) {
    // The limit belongs to the shared manager, not to one tip. A diameter of 150 exceeds it and 50
    // fits.
    KivStorageManager::sharedInstance().setMaxImageSize(100);
    auto stamp = KivCircleStamp::stamp();
    stamp->properties()->setFloat(150, QStringLiteral("diameter"));
    EXPECT_EQ(stamp->storage(), nullptr);
    EXPECT_TRUE(stamp->renderError().isValid());
    EXPECT_FALSE(stamp->renderError().localizedDescription().isEmpty());
    // Scaled requests fail along with the full tip, even though half of 150 would be within the
    // limit.
    EXPECT_EQ(stamp->storageWithScale(CGPointMake(0.5, 0.5)), nullptr);
    stamp->properties()->setFloat(50, QStringLiteral("diameter"));
    EXPECT_TRUE(stamp->storage());
    // A successful rendering clears the error left by the failed one.
    EXPECT_FALSE(stamp->renderError().isValid());
}

TEST_F(KivStampTest, PreviewAndThumbnail) {
    auto stamp = KivCircleStamp::stamp();
    stamp->properties()->setFloat(30, QStringLiteral("diameter"));
    const auto preview = stamp->previewStorage();
    ASSERT_TRUE(preview);
    // The preview has four components per pixel, unlike the single-component tip used for drawing.
    EXPECT_EQ(preview->componentsPerPixel(), 4);
    EXPECT_EQ(stamp->previewScale(), 1.0f);
    EXPECT_FALSE(stamp->previewImage().isNull());
    const QImage thumbnail = stamp->thumbnailWithSize(CGSizeMake(50, 50));
    EXPECT_FALSE(thumbnail.isNull());
    // Making a preview or a thumbnail must not leave a size cap behind on the tip.
    EXPECT_EQ(stamp->maxSize(), 0);
}

// Image tips ---------------------------------------------------------------------------------------

TEST_F(KivStampTest, ImageTipSizesFollowTheImage) {
    struct Case {
        int width, height;
        float size, squeeze;
        int tipWidth, tipHeight;
    };
    // The size sets the longer side, so 100 by 50 at 40 gives 40 by 20. The result can exceed the
    // size asked for, as 20 gives 21 and 25 gives 27, and a strong squeeze still leaves one row.
    for (const Case& c : {Case{100, 50, 40, 1, 40, 20}, Case{51, 51, 20, 1, 21, 21}, Case{10, 10, 25, 1, 27, 27},
                          Case{10, 10, 10, 0.01f, 10, 1}}) {
        auto item = imageItem(c.width, c.height, [](int x, int y) { return (x + y) % 3 == 0; });
        auto stamp = KivImageStamp::initWithImageItem(item);
        // A new image tip starts at the longer side of its image.
        EXPECT_EQ(stamp->properties()->floatForKey(QStringLiteral("size")), float(std::max(c.width, c.height)));
        stamp->properties()->setFloat(c.size, QStringLiteral("size"));
        stamp->properties()->setFloat(c.squeeze, QStringLiteral("squeeze"));
        const auto tip = stamp->storage();
        ASSERT_TRUE(tip) << c.width;
        EXPECT_EQ(tip->size(), CGSizeMake(c.tipWidth + 2, c.tipHeight + 2)) << c.width << " at " << c.size;
        EXPECT_EQ(tip->format(), KivPixelFormat::OneComponent8);
    }
}

TEST_F(KivStampTest, ImageTipInvertsItsImageIntoCoverage) {
    // A black square on white: the square becomes full coverage.
    auto item = imageItem(8, 8, [](int x, int y) { return x >= 2 && x < 6 && y >= 2 && y < 6; });
    auto stamp = KivImageStamp::initWithImageItem(item);
    // The tip holds its own single-component item instead of the one passed in, but keeps the
    // image name.
    ASSERT_NE(stamp->imageItem(), item);
    EXPECT_TRUE(stamp->imageItem()->fixed());
    EXPECT_EQ(stamp->imageItem()->imageStorage()->format(), KivPixelFormat::OneComponent8);
    EXPECT_EQ(stamp->imageItem()->imageName(), item->imageName());
    const auto tip = stamp->storage();
    ASSERT_EQ(tip->size(), CGSizeMake(10, 10));
    const auto pixels = pixelsOf(*tip);
    // With the border taken off, tip pixel (4, 4) is image pixel (3, 3), inside the black square,
    // and (1, 1) is the white corner (0, 0).
    EXPECT_EQ(pixels[std::size_t(4 * 10 + 4)], 255);
    EXPECT_EQ(pixels[std::size_t(1 * 10 + 1)], 0);
    EXPECT_EQ(stamp->spacingSize(), 10.0f);
}

TEST_F(KivStampTest, ImageTipSpacingUsesTheSmallerSide) {
    auto stamp = KivImageStamp::initWithImageItem(imageItem(40, 10, [](int, int) { return true; }));
    // Image tips count the border in these sizes: 40 by 10 becomes 42 by 12, and spacing takes the
    // smaller side.
    EXPECT_EQ(stamp->spacingSize(), 12.0f);
    EXPECT_EQ(stamp->scatterSize(), CGPointMake(42, 12));
}

TEST_F(KivStampTest, ImageTipsAreEqualOnlyToThemselvesAndKeepTheirSavedSize) {
    auto item = imageItem(12, 6, [](int x, int) { return x < 4; });
    auto a = KivImageStamp::initWithImageItem(item);
    auto b = KivImageStamp::initWithImageItem(item);
    EXPECT_FALSE(a->isEqual(*b));
    EXPECT_TRUE(a->isEqual(*a));

    // The size differs from the image's longer side, 12, so a reader that reset it on loading the
    // image would be noticed.
    a->properties()->setFloat(7, QStringLiteral("size"));
    const QVariantMap dictionary = a->dictionaryValue();
    EXPECT_EQ(dictionary.value(QStringLiteral("type")).toString(), QStringLiteral("image"));
    ASSERT_TRUE(dictionary.contains(QStringLiteral("image")));
    const auto read = std::dynamic_pointer_cast<KivImageStamp>(KivStamp::stampWithDictionary(dictionary));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->properties()->floatForKey(QStringLiteral("size")), 7.0f);
    EXPECT_EQ(read->maxWidthHeight(), 12);
    EXPECT_EQ(pixelsOf(*read->storage()), pixelsOf(*a->storage()));

    const auto copy = std::dynamic_pointer_cast<KivImageStamp>(a->copy());
    ASSERT_TRUE(copy);
    // The copy gets an image item of its own, while the size set on the original is carried over.
    EXPECT_NE(copy->imageItem(), a->imageItem());
    EXPECT_EQ(copy->properties()->floatForKey(QStringLiteral("size")), 7.0f);
}

TEST_F(KivStampTest, ReplacingTheImageAdoptsItsSizeAndResetsTheShape) {
    auto stamp = KivImageStamp::initWithImageItem(imageItem(12, 6, [](int, int) { return true; }));
    const auto held = stamp->imageItem();
    const auto rendered = stamp->storage();
    // Setting the item already held is no change, so the rendering is kept.
    stamp->setImageItem(held);
    EXPECT_EQ(stamp->storage(), rendered);

    // Both values are moved off their defaults so that the reset by the new image shows.
    stamp->properties()->setFloat(0.4f, QStringLiteral("squeeze"));
    stamp->properties()->setFloat(1.0f, QStringLiteral("angle"));
    stamp->setImageItem(imageItem(30, 9, [](int, int) { return true; }));
    EXPECT_EQ(stamp->properties()->floatForKey(QStringLiteral("size")), 30.0f);
    EXPECT_EQ(stamp->properties()->floatForKey(QStringLiteral("squeeze")), 1.0f);
    EXPECT_EQ(stamp->properties()->floatForKey(QStringLiteral("angle")), 0.0f);
    // The new image fixes both sides: 30 by 9 plus the border gives 32 by 11.
    EXPECT_EQ(stamp->storage()->size(), CGSizeMake(32, 11));
    EXPECT_TRUE(stamp->objectChangedFlag());
}

TEST_F(KivStampTest, ImageTipWithoutAnImageRendersNothing) {
    // With the maker reset, a new image tip starts without an item. Rendering then returns null
    // with an error set, and the spacing is 0, which code stepping along a stroke has to expect.
    KivStampImageItem::resetMaker();
    auto stamp = KivImageStamp::stamp();
    EXPECT_EQ(stamp->imageItem(), nullptr);
    EXPECT_EQ(stamp->storage(), nullptr);
    EXPECT_TRUE(stamp->renderError().isValid());
    EXPECT_EQ(stamp->spacingSize(), 0.0f);
}

}  // namespace
