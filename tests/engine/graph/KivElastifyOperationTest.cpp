/*
 * Tests the painting of a displacement field and the warping of a picture through it.
 * encodeComponent and field() store known vectors as pixels; paint() applies one dab to such a
 * field, and warp() renders a source through one on the GPU or the CPU. Painted results are
 * decoded by vectorIn or compared as raw bytes, while warped ones are held against the source
 * itself or the separate bilinear() reference. Vectors are fractions of the layer's size, so the
 * references multiply them by width and height to get pixels. Callers release the storages they
 * pass in; the helpers release only their outputs.
 */
#include "engine/graph/KivElastifyOperation.h"
#include "engine/graph/KivElastifyPaintOperation.h"

#include "engine/storage/KivSampler.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using VectorAt = std::function<CGPoint(int i, int j)>;

// The four bytes storing a field component: the base-255 digits of (v + 2) / 4.
void encodeComponent(double v, uint8_t* bytes) {
    // Maps -2..2 onto 0..1. Zero becomes 0.5, whose base-255 digits are 127, 127, 127, 127,
    // because each step leaves a remainder of 0.5 again.
    double n = (v + 2.0) / 4.0;
    int digits[4];
    for (int& digit : digits) {
        n *= 255.0;
        digit = int(std::floor(n));
        n -= digit;
    }
    // Exactly 2 gives the digits 255, 0, 0, 0. Values outside the range would give a first digit
    // outside a byte, hence the clamp.
    for (int k = 0; k < 4; ++k) bytes[k] = uint8_t(std::clamp(digits[k], 0, 255));
}

// The index counts pixels, not bytes. Decoding goes through the engine's own KivSampler, so
// encodeComponent has to agree with it.
double decodeComponent(const std::vector<uint8_t>& pixels, std::size_t pixel) {
    return KivSampler::decodeStoredNumber(
        {pixels[4 * pixel], pixels[4 * pixel + 1], pixels[4 * pixel + 2], pixels[4 * pixel + 3]});
}

class KivElastifyOperationTest : public GraphTest {
protected:
    // A Wv × Hv field stored in Wv × 2Hv pixels (x components in even rows).
    static std::shared_ptr<KivStorage2> field(int wv, int hv, const VectorAt& vectorAt, bool gpu) {
        std::vector<uint8_t> pixels(std::size_t(wv * 2 * hv * 4));
        for (int j = 0; j < hv; ++j)
            for (int i = 0; i < wv; ++i) {
                const CGPoint v = vectorAt(i, j);
                // Cell (i, j) takes two pixels, one above the other: in a field 5 wide, cell (4,
                // 1) has x at pixel 14 and y at pixel 19.
                encodeComponent(v.x, &pixels[std::size_t(((2 * j) * wv + i) * 4)]);
                encodeComponent(v.y, &pixels[std::size_t(((2 * j + 1) * wv + i) * 4)]);
            }
        return storageWithPixels(wv, 2 * hv, 5, pixels, gpu);
    }

    static CGPoint vectorIn(const std::vector<uint8_t>& pixels, int wv, int i, int j) {
        return CGPointMake(decodeComponent(pixels, std::size_t(2 * j * wv + i)),
                           decodeComponent(pixels, std::size_t((2 * j + 1) * wv + i)));
    }

    // Runs one dab of the given settings over the whole field and returns its pixels.
    static std::vector<uint8_t> paint(const std::shared_ptr<KivStorage2>& old, int wv, int hv,
                                      const std::function<void(KivElastifyPaintOperation&)>& configure) {
        auto op = KivElastifyPaintOperation::createOperation();
        op->setParameter(CGSizeMake(wv, hv), "vectorsSize");
        op->setParameter(false, "resetOnly");
        // Runs after the defaults above, so a test can override them, as the reset test does with
        // "resetOnly".
        configure(*op);
        auto output = clearStorage(wv, 2 * hv, 5);
        output->allocVRAM();
        op->setInputStorage1(old);
        op->setOutputStorage(output);
        // The rectangles count stored rows, two for each row of vectors; a height of hv would
        // leave out the lower half of the field.
        op->setInputRect(CGRectMake(0, 0, wv, 2 * hv));
        op->setOutputRect(CGRectMake(0, 0, wv, 2 * hv));
        op->process();
        auto pixels = pixelsOf(*output);
        output->cleanup();
        return pixels;
    }

    // Warps a w × h source at the document's origin through the field.
    static std::vector<uint8_t> warp(const std::shared_ptr<KivStorage2>& source,
                                     const std::shared_ptr<KivStorage2>& vectors, CGSize vectorsSize,
                                     int interpolation, bool clamped, bool cpu) {
        const int w = int(source->size().width), h = int(source->size().height);
        auto op = KivElastifyOperation::createOperation();
        op->setParameter(vectorsSize, "vectorsSize");
        op->setParameter(interpolation, "interpolation");
        op->setParameter(clamped, "clampedEdges");
        op->setParameter(0.01f, "elastifyScale");
        // This parameter selects the processor as well as the quality; the processingMode check
        // below confirms that the intended one runs.
        op->setParameter(cpu, "highestQuality");
        op->setParameter(0.0, "layerOriginX");
        op->setParameter(0.0, "layerOriginY");
        // The layer covers the whole w × h picture, so a vector component of 1 / w moves the
        // sample by exactly one pixel.
        op->setParameter(double(w), "layerWidth");
        op->setParameter(double(h), "layerHeight");
        op->setAuxStorage(vectors);
        op->setAuxStorage2(placed(source));
        auto output = placed(clearStorage(w, h, 5));
        // The output needs memory on the side that will write it: a RAM lock for the CPU, released
        // before the pixels are read back, or VRAM for the GPU.
        if (cpu)
            output->lockInRAMToWrite();
        else
            output->allocVRAM();
        op->setOutputStorage(output);
        op->setInputRect(CGRectMake(0, 0, w, h));
        op->setOutputRect(CGRectMake(0, 0, w, h));
        EXPECT_EQ(op->processingMode(), cpu ? KivProcessingModeCPU : KivProcessingModeGPU);
        op->process();
        if (cpu) output->unlock();
        auto pixels = pixelsOf(*output);
        output->cleanup();
        return pixels;
    }

    // A picture with colour and alpha varying across it.
    static std::vector<uint8_t> picture(int w, int h) {
        // Alpha runs from 120 to 255 and is never 0, so every pixel's colour counts in the
        // comparisons. Width and height must be at least 2, because the ramps divide by w - 1 and
        // h - 1.
        std::vector<uint8_t> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.insert(pixels.end(), {uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)),
                                             uint8_t((x * 37 + y * 11) % 256), uint8_t(120 + (x + y) * 135 / (w + h - 2))});
        return pixels;
    }
};

// An independent bilinear reading of a straight-alpha picture at a place in pixels
// (pixel centres at half-integers), colours weighted by alpha; beyond the edges
// the edge pixels repeat (clamped) or all is transparent.
std::vector<double> bilinear(const std::vector<uint8_t>& pixels, int w, int h, double x, double y,
                             bool clamped = true) {
    // Subtracting 0.5 turns a place into pixel indices: x = 4.25 gives 3.75, so pixel 3 weighs
    // 0.25 and pixel 4 weighs 0.75. At x = 3.5 pixel 3 counts alone.
    const double fx0 = std::floor(x - 0.5), fy0 = std::floor(y - 0.5);
    const double fx = x - 0.5 - fx0, fy = y - 0.5 - fy0;
    double a = 0, c[3] = {0, 0, 0};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const int ux = int(fx0) + dx, uy = int(fy0) + dy;
            const int px = std::clamp(ux, 0, w - 1), py = std::clamp(uy, 0, h - 1);
            // Skipped neighbours are not made up for by the others, so alpha fades towards the
            // edge while the division by a below keeps the colour unfaded.
            if (!clamped && (px != ux || py != uy)) continue;
            const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            const uint8_t* p = &pixels[std::size_t((py * w + px) * 4)];
            a += weight * p[3];
            for (int k = 0; k < 3; ++k) c[k] += weight * p[3] * p[k];
        }
    // Avoids dividing by zero where no neighbour contributes any alpha.
    if (a <= 0) return {0, 0, 0, 0};
    return {c[0] / a, c[1] / a, c[2] / a, a};
}

// A dab with "resetOnly" writes the stored zero everywhere, whatever was there.
TEST_F(KivElastifyOperationTest, ResetWritesZeroVectorsEverywhere) {
    // The old field is not zero, so copying it through would fail the checks below.
    auto old = field(5, 3, [](int i, int j) { return CGPointMake(0.1 * i - 0.3, -0.05 * j); }, true);
    const auto pixels = paint(old, 5, 3, [](KivElastifyPaintOperation& op) { op.setParameter(true, "resetOnly"); });
    for (std::size_t p = 0; p < pixels.size() / 4; ++p) {
        EXPECT_EQ(pixels[4 * p], 127);
        EXPECT_EQ(pixels[4 * p + 1], 127);
        EXPECT_EQ(pixels[4 * p + 2], 127);
        // Zero lies halfway between two storable values: a last digit of 127 or 128 is about
        // 4.7e-10 below or above it, just within the tolerance that follows.
        EXPECT_TRUE(pixels[4 * p + 3] == 127 || pixels[4 * p + 3] == 128) << int(pixels[4 * p + 3]);
        EXPECT_NEAR(decodeComponent(pixels, p), 0.0, 5e-10);
    }
    old->cleanup();
}

// One row of the mode table: the stroke settings for a dab, and the single cell whose vector is
// checked afterwards. smoothDirection is 0 to average along rows and 1 along columns, and matters
// to the smooth cases.
struct DabCase {
    const char* name;
    int mode;
    CGPoint direction;
    int smoothDirection;
    CGPoint cell;      // the vector looked at
    CGPoint expected;  // its value after the dab
};

// One dab of radius 2 cells centred on cell (4, 4) of a 9 × 9 field, at full
// pressure, with scale 0.01. The field is zero but for a spike of (0.3, 0.3) at
// (4, 4) for Remove and Smooth.
TEST_F(KivElastifyOperationTest, EachModeMovesTheVectorsUnderTheDab) {
    const double k = 0.01;
    // The falloff one cell from the centre.
    const double s1 = std::pow((std::cos(std::sqrt(0.5) * 3.14159265) + 1) / 2, 0.7);
    // s1 is about 0.32, so the grow case expects -0.32 × 0.01 × 0.5 = -0.0016. At the centre the
    // falloff is 1, which is why the cases at (4, 4) carry no s1. Smoothing there averages 0, 0.3
    // and 0 to 0.1; from cell (4, 3) the same average is scaled by s1. Cell (6, 6) lies 2.83 cells
    // from the centre, past the radius of 2, and stays zero.
    const DabCase cases[] = {
        {"smudge pushes against the stroke", KivElastifyModeSmudge, CGPointMake(1, 0), 0, CGPointMake(4, 4),
         CGPointMake(-4 * k, 0)},
        {"shift pushes across the stroke", KivElastifyModeShift, CGPointMake(1, 0), 0, CGPointMake(4, 4),
         CGPointMake(0, 5 * k)},
        {"grow pulls towards the centre", KivElastifyModeGrow, CGPointZero, 0, CGPointMake(5, 4),
         CGPointMake(-s1 * k * 0.5, 0)},
        {"shrink pushes away from it", KivElastifyModeShrink, CGPointZero, 0, CGPointMake(4, 5),
         CGPointMake(0, s1 * k * 0.5)},
        {"twirl right turns", KivElastifyModeTwirlRight, CGPointZero, 0, CGPointMake(5, 4),
         CGPointMake(0, -s1 * k * 0.5)},
        {"twirl left turns the other way", KivElastifyModeTwirlLeft, CGPointZero, 0, CGPointMake(5, 4),
         CGPointMake(0, s1 * k * 0.5)},
        {"remove keeps 70 % at the centre", KivElastifyModeRemove, CGPointZero, 0, CGPointMake(4, 4),
         CGPointMake(0.21, 0.21)},
        {"smooth along rows averages three cells", KivElastifyModeSmooth, CGPointMake(1, 0), 0, CGPointMake(4, 4),
         CGPointMake(0.1, 0.1)},
        {"smooth along columns reaches the spike from above", KivElastifyModeSmooth, CGPointMake(-1, 0), 1,
         CGPointMake(4, 3), CGPointMake(s1 * 0.1, s1 * 0.1)},
        {"the edge of the dab keeps its vector", KivElastifyModeSmudge, CGPointMake(1, 0), 0, CGPointMake(6, 6),
         CGPointMake(0, 0)},
    };
    for (const DabCase& c : cases) {
        // The other modes start from a zero field, so what is read back is the dab's own push.
        const bool spike = c.mode == KivElastifyModeRemove || c.mode == KivElastifyModeSmooth;
        auto old = field(9, 9, [&](int i, int j) {
            return spike && i == 4 && j == 4 ? CGPointMake(0.3, 0.3) : CGPointZero;
        }, true);
        const auto pixels = paint(old, 9, 9, [&](KivElastifyPaintOperation& op) {
            // Cell centres lie at half-integers, so this is the middle of cell (4, 4).
            op.setParameter(CGPointMake(4.5, 4.5), "paintLocation");
            op.setParameter(c.direction, "paintDirection");
            // The size is a diameter: 4 gives the radius of 2 cells.
            op.setParameter(4.0f, "paintSize");
            op.setParameter(1.0f, "paintPressure");
            op.setParameter(float(k), "elastifyScale");
            op.setParameter(c.mode, "paintMode");
            op.setParameter(c.smoothDirection, "smoothDirection");
        });
        const CGPoint v = vectorIn(pixels, 9, int(c.cell.x), int(c.cell.y));
        EXPECT_NEAR(v.x, c.expected.x, 2e-5) << c.name;
        EXPECT_NEAR(v.y, c.expected.y, 2e-5) << c.name;
        old->cleanup();
    }
}

// Vectors farther from the dab centre than its radius keep their stored bytes.
TEST_F(KivElastifyOperationTest, VectorsOutsideTheRadiusKeepTheirBytes) {
    const VectorAt vectors = [](int i, int j) { return CGPointMake(0.01 * i, -0.02 * j); };
    auto old = field(12, 8, vectors, true);
    // Read back from the storage before the dab, so that the comparison is between stored bytes,
    // not decoded values.
    const auto before = pixelsOf(*old);
    const auto pixels = paint(old, 12, 8, [](KivElastifyPaintOperation& op) {
        op.setParameter(CGPointMake(3.0, 2.0), "paintLocation");
        op.setParameter(CGPointMake(0.7, 0.7), "paintDirection");
        op.setParameter(3.0f, "paintSize");
        op.setParameter(0.8f, "paintPressure");
        op.setParameter(0.01f, "elastifyScale");
        op.setParameter(int(KivElastifyModeSmudge), "paintMode");
    });
    int changed = 0;
    for (int row = 0; row < 16; ++row)
        for (int i = 0; i < 12; ++i) {
            // row / 2 is an integer division: the x and y rows of a cell share one centre. The dab
            // sits on a corner between cells, so the four cells around it are 0.71 away and the
            // next nearest are 1.58 away, already beyond the radius of 1.5.
            const double distance = std::hypot(i + 0.5 - 3.0, row / 2 + 0.5 - 2.0);
            const std::size_t at = std::size_t((row * 12 + i) * 4);
            const bool same = std::equal(&pixels[at], &pixels[at] + 4, &before[at]);
            if (distance > 1.5) {
                EXPECT_TRUE(same) << i << ", " << row;
            }
            changed += same ? 0 : 1;
        }
    // Without this, a dab that did nothing at all would pass.
    EXPECT_GT(changed, 0);
    old->cleanup();
}

// One way through the warp: the interpolation value (1 nearest, 2 linear, 3 cubic) and the
// processor that runs it.
struct Road {
    const char* name;
    int interpolation;
    bool cpu;
};

// A field of zero vectors leaves the picture exactly as it was on every road.
TEST_F(KivElastifyOperationTest, AZeroFieldRendersTheSourceUnchanged) {
    const auto pixels = picture(10, 7);
    for (const Road& road : {Road{"GPU nearest", 1, false}, Road{"CPU nearest", 1, true}, Road{"CPU linear", 2, true},
                             Road{"CPU cubic", 3, true}}) {
        auto source = storageWithPixels(10, 7, 5, pixels, !road.cpu);
        auto vectors = field(3, 2, [](int, int) { return CGPointZero; }, !road.cpu);
        // Tolerance 0, with edges not clamped: any transparency drawn in at the border would show.
        // The stored zero is itself about 4.7e-10 off and must not disturb a byte.
        EXPECT_TRUE(testsupport::pixelBytesNear(warp(source, vectors, CGSizeMake(3, 2), road.interpolation, false,
                                                     road.cpu),
                                                pixels, 10, 7, 4, 0))
            << road.name;
        source->cleanup();
        vectors->cleanup();
    }
}

// The GPU's smooth warp is the source sampled bilinearly at each pixel's place
// moved by the field, the field itself interpolated bilinearly between cell centres.
TEST_F(KivElastifyOperationTest, TheGPUWarpSamplesTheDisplacedSourceBilinearly) {
    const int w = 16, h = 12, wv = 4, hv = 3;
    const auto pixels = picture(w, h);
    // Moves samples by up to about one pixel across (0.06 × 16) and 0.6 down or up (0.05 × 12),
    // varying from cell to cell so that interpolation of the field matters.
    const VectorAt vectors = [](int i, int j) { return CGPointMake(0.06 * std::sin(i + 0.3 * j), -0.05 * (j - 1)); };
    std::vector<uint8_t> expected;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The field at the pixel centre's normalised place.
            const double lx = std::clamp((x + 0.5) / w * wv - 0.5, 0.0, double(wv - 1));
            // Same mapping as for x, where pixel 8 gives 8.5 / 16 × 4 - 0.5 = 1.625, between cells
            // 1 and 2. Pixels outside the outermost cell centres clamp to them, so the field stays
            // constant there.
            const double ly = std::clamp((y + 0.5) / h * hv - 0.5, 0.0, double(hv - 1));
            // In the last column or row the second neighbour is the cell itself, which keeps the
            // indices inside the field.
            const int i0 = int(lx), j0 = int(ly), i1 = std::min(i0 + 1, wv - 1), j1 = std::min(j0 + 1, hv - 1);
            const double fx = lx - i0, fy = ly - j0;
            // The arguments are the upper pair, then the lower pair, each left to right.
            const auto lerp = [&](double a, double b, double c, double d) {
                return (1 - fy) * (a + fx * (b - a)) + fy * (c + fx * (d - c));
            };
            const double vx = lerp(vectors(i0, j0).x, vectors(i1, j0).x, vectors(i0, j1).x, vectors(i1, j1).x);
            const double vy = lerp(vectors(i0, j0).y, vectors(i1, j0).y, vectors(i0, j1).y, vectors(i1, j1).y);
            const auto c = bilinear(pixels, w, h, x + 0.5 + vx * w, y + 0.5 + vy * h);
            for (double channel : c) expected.push_back(uint8_t(std::lround(channel)));
        }
    auto source = storageWithPixels(w, h, 5, pixels, true);
    // The qualified name is needed: the local variable hides the helper it is initialised from.
    auto field = KivElastifyOperationTest::field(wv, hv, vectors, true);
    EXPECT_TRUE(testsupport::pixelBytesNear(warp(source, field, CGSizeMake(wv, hv), 2, true, false), expected, w, h,
                                            4, 2));
    source->cleanup();
    field->cleanup();
}

// On the CPU a uniform displacement moves the picture like the bilinear reference,
// the 2 × 2 supersamples all agreeing; without clamping the far edge turns transparent.
TEST_F(KivElastifyOperationTest, TheCPUWarpMovesThePictureByTheDisplacement) {
    const int w = 8, h = 6;
    const auto pixels = picture(w, h);
    // 1.25 pixels to the right and half a pixel up, given as fractions of the picture.
    const CGPoint shift = CGPointMake(1.25 / w, -0.5 / h);
    for (bool clamped : {true, false}) {
        std::vector<uint8_t> expected;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double sx = x + 0.5 + 1.25, sy = y + 0.5 - 0.5;
                // Column x mixes columns x + 1 and x + 2 at 3 to 1, and row y mixes rows y - 1 and
                // y equally. Unclamped, column 7 is fully transparent, column 6 keeps three
                // quarters of its alpha and the top row half.
                const auto c = bilinear(pixels, w, h, sx, sy, clamped);
                for (double channel : c) expected.push_back(uint8_t(std::lround(channel)));
            }
        auto source = storageWithPixels(w, h, 5, pixels, false);
        // All four cells hold the same vector, so interpolating the field cannot change the
        // displacement anywhere.
        auto vectors = field(2, 2, [&](int, int) { return shift; }, false);
        EXPECT_TRUE(testsupport::pixelBytesNear(warp(source, vectors, CGSizeMake(2, 2), 2, clamped, true), expected,
                                                w, h, 4, 2))
            << (clamped ? "clamped" : "transparent edges");
        source->cleanup();
        vectors->cleanup();
    }
}

}  // namespace
