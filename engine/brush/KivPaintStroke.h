#pragma once

#include "engine/brush/KivPaintStrokeCache.h"

#include "foundation/KivPointList.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"
#include "platform/Color.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

class KivBrushInterface;
class KivRandom;
class KivStamp;
class KivStorage2;

// The option values of the dynamics sources, as the brush's option lists number them.
enum KivDynamicsMode : int {
    KivDynamicsModeOff = 1,
    KivDynamicsModeVelocity = 2,
    KivDynamicsModeVelocityInverted = 3,
    KivDynamicsModeStrokeEnd = 4,
    KivDynamicsModeStrokeStartEnd = 5,
    KivDynamicsModeTouchRadius = 6,
    KivDynamicsModeStrokeDirection = 7,
    KivDynamicsModeInitialDirection = 8,
    KivDynamicsModePressure = 10,
    KivDynamicsModePressureInverted = 11,
    KivDynamicsModeTilt = 12,
    KivDynamicsModeRotation = 13,
};

// One dab: one stamp of a brush tip at one position. The paint path fills in
// where it lies and what the pen or finger did there, then asks it for its
// dynamics (size, flow, opacity, angle, scatter, flips, pattern opacity and
// colour from the brush, the sample and a random source); the drawable later
// asks it to prepare its output geometry. The brush settings the dynamics read
// are copied once per paint path into the shared cache (`updateCacheWithBrush`).
// Main thread only.
class KivPaintStroke {
public:
    KivPaintStroke() = default;

    // The shared cache of the dabs: refreshed by each paint path, reset for tests
    // (and wherever strokes must start from nothing).
    static KivPaintStrokeCache& cache();
    static void resetCache();
    // Reads the brush's settings, the paint colour (white for none) and the
    // brush's dynamic colour; the remembered stroke colour stays.
    static void updateCacheWithBrush(const KivBrushInterface& brush, const std::optional<Color>& color);

    // Computes the dynamics fields; draws random numbers from `randomizer` in a fixed order.
    void addDynamicsWithBrush(const KivBrushInterface& brush, KivRandom& randomizer, bool secondBrush);

    // The dynamics curves (factors; colour is an amount and angle radians).
    float dynamicScaleWithBrush(const KivBrushInterface& brush);
    float dynamicFlowWithBrush(const KivBrushInterface& brush, int flowMode);
    float dynamicScatterWithBrush(const KivBrushInterface& brush);
    float dynamicPatternOpacityWithBrush(const KivBrushInterface& brush);
    float dynamicColorWithBrush(const KivBrushInterface& brush);
    float dynamicAngleWithBrush(const KivBrushInterface& brush);

    // Shape functions.
    float endingsScaleStart(bool start, bool end);
    static float scaleFromTouchRadius(float pressure);
    static float scaleFromAzimuth(float azimuth);
    static float normalizeFromAzimuth(float azimuth, bool linear, bool invert);
    static float patternOpacityPressureForPressure(float pressure);

    // Predicates on the cache.
    static bool isAnySizeDynamicsEnabled();
    static bool isAnyFlowDynamicsEnabled();
    static bool isAnyOpacityDynamicsEnabled();
    static bool isAnyScatterDynamicsEnabled();
    static bool isAnyColorDynamicsEnabled();
    static bool isAnyPatternOpacityDynamicsEnabled();
    static bool isAnyAngleDynamicsEnabled();
    static bool isAnyInvertedSizeDynamicsEnabled();
    static bool isAnyInvertedFlowDynamicsEnabled();
    static bool isAnyInvertedOpacityDynamicsEnabled();
    static bool useEndingOnlyForDynamicsSizePressure();
    static bool useEndingOnlyForDynamicsFlowPressure();
    static bool useEndingOnlyForDynamicsOpacityPressure();

    // Settles the final angle and flow, picks the tip level, moves the dab by its
    // scatter and tilt, snaps it for hard edges and writes its rectangle (and, when
    // rotated or mirrored, its corners). Once per dab.
    void prepareOutput();

    // A dab carrying only the drawing results.
    std::shared_ptr<KivPaintStroke> copy() const;
    QString description() const;

#define KIV_DAB_FIELD(Type, name, Name, initial)       \
public:                                                \
    const Type& name() const { return name##_; }       \
    void set##Name(const Type& value) { name##_ = value; } \
                                                       \
private:                                               \
    Type name##_ = initial;

    KIV_DAB_FIELD(bool, prepared, Prepared, false)
    KIV_DAB_FIELD(bool, usingTiltScale, UsingTiltScale, false)
    KIV_DAB_FIELD(bool, usingTiltScatter, UsingTiltScatter, false)
    KIV_DAB_FIELD(float, tiltScatter, TiltScatter, 0)
    KIV_DAB_FIELD(bool, preparedForDrawing, PreparedForDrawing, false)
    KIV_DAB_FIELD(std::shared_ptr<KivStamp>, inputStamp, InputStamp, nullptr)
    KIV_DAB_FIELD(CGPoint, location, Location, CGPointMake(0, 0))
    KIV_DAB_FIELD(CGSize, size, Size, CGSizeMake(0, 0))
    KIV_DAB_FIELD(float, pressure, Pressure, 0)
    KIV_DAB_FIELD(float, initialVelocity, InitialVelocity, 0)
    KIV_DAB_FIELD(float, initialDirection, InitialDirection, 0)
    KIV_DAB_FIELD(float, velocity, Velocity, 0)
    KIV_DAB_FIELD(double, azimuth, Azimuth, 0)
    KIV_DAB_FIELD(double, azimuthRotation, AzimuthRotation, 0)
    KIV_DAB_FIELD(float, fullLength, FullLength, 0)
    KIV_DAB_FIELD(float, currentLength, CurrentLength, 0)
    KIV_DAB_FIELD(float, lengthWhenEndingStarted, LengthWhenEndingStarted, 0)
public:
    using Pixel = std::array<double, 4>;
    KIV_DAB_FIELD(Pixel, pixelDouble, PixelDouble, (Pixel{0, 0, 0, 0}))
    KIV_DAB_FIELD(float, direction, Direction, 0)
    KIV_DAB_FIELD(CGPoint, scatterSize, ScatterSize, CGPointMake(0, 0))
    KIV_DAB_FIELD(float, toolFlow, ToolFlow, 0)
    KIV_DAB_FIELD(bool, preview, Preview, false)
    KIV_DAB_FIELD(bool, highQualityResize, HighQualityResize, true)
    KIV_DAB_FIELD(CGPoint, dynamicScatter, DynamicScatter, CGPointMake(0, 0))
    KIV_DAB_FIELD(CGPoint, dynamicScale, DynamicScale, CGPointMake(0, 0))
    KIV_DAB_FIELD(float, dynamicAngle, DynamicAngle, 0)
    KIV_DAB_FIELD(float, jitterAngle, JitterAngle, 0)
    KIV_DAB_FIELD(float, dynamicFlow, DynamicFlow, 0)
    KIV_DAB_FIELD(bool, dynamicFlipX, DynamicFlipX, false)
    KIV_DAB_FIELD(bool, dynamicFlipY, DynamicFlipY, false)
    KIV_DAB_FIELD(float, step, Step, 0)
    KIV_DAB_FIELD(bool, stylus, Stylus, false)
    KIV_DAB_FIELD(bool, touch3d, Touch3d, false)
    KIV_DAB_FIELD(float, wetness, Wetness, 0)
    KIV_DAB_FIELD(float, paintLoadAmount, PaintLoadAmount, 0)
    KIV_DAB_FIELD(CGRect, rect, Rect, CGRectZero)
    KIV_DAB_FIELD(std::optional<KivPointList>, rectPoints, RectPoints, std::nullopt)
    KIV_DAB_FIELD(float, rectAngle, RectAngle, 0)
    KIV_DAB_FIELD(bool, rotationPossible, RotationPossible, false)
    KIV_DAB_FIELD(float, flow, Flow, 0)
    KIV_DAB_FIELD(float, maxFlow, MaxFlow, 0)
    KIV_DAB_FIELD(float, patternEachStrokeOpacity, PatternEachStrokeOpacity, 0)
    KIV_DAB_FIELD(std::shared_ptr<KivStorage2>, outputStorage, OutputStorage, nullptr)
    KIV_DAB_FIELD(bool, hardEdges, HardEdges, false)
    KIV_DAB_FIELD(int, strokeNumber, StrokeNumber, 0)
    KIV_DAB_FIELD(bool, processWetness, ProcessWetness, false)
#undef KIV_DAB_FIELD

private:
    // The shared curve of size, flow, opacity, scatter, pattern opacity and colour.
    struct Member;
    float dynamicValue(const Member& member);
    float fade(float fadeLength, float minimum) const;
};
