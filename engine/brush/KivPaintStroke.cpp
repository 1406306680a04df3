/*
 * Turns the sample stored in a dab into its look and then into drawable geometry.
 * updateCacheWithBrush first copies the brush settings and colours into one cache shared by all
 * dabs. addDynamicsWithBrush reads that cache, the dab's sample and a random source, and stores
 * scale, flow, scatter, angle and colour in the dab. prepareOutput then consumes those values once
 * to pick the tip storage and write the rectangle and corners. The cache also hands a stroke's
 * colour from its first dab to later ones, so dabs must be processed in stroke order.
 */
#include "engine/brush/KivPaintStroke.h"

#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivPaintSegment.h"
#include "engine/brush/KivRandom.h"
#include "engine/brush/KivStamp.h"
#include "engine/storage/KivColorSpaceConversions.h"
#include "engine/storage/KivStorage2.h"
#include "platform/CGAffineTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

KivPaintStrokeCache& sharedCache() {
    static KivPaintStrokeCache cache;
    return cache;
}

const KivPaintStrokeCache& C() {
    return sharedCache();
}

// The smooth ramp from 0 at 0 to 1 at 1.
float ramp(float u) {
    // Half a sine wave, lifted into 0 to 1: 0.25 gives about 0.146 and 0.5 gives 0.5. Its slope is
    // zero at both ends, so the bands that use it join their plateaus without a kink.
    return float((std::sin(double(kPi) * double(u) - double(kPi) / 2.0) + 1.0) / 2.0);
}


// Off has the value 1, so modes must be compared with it and not tested for zero.
bool anyEnabled(int stylus, int finger) {
    return stylus != KivDynamicsModeOff || finger != KivDynamicsModeOff;
}

// Pressure can be inverted only on the stylus side and velocity only on the finger side, so each
// side is checked for its own mode.
bool anyInverted(int stylus, int finger) {
    return stylus == KivDynamicsModePressureInverted || finger == KivDynamicsModeVelocityInverted;
}

bool endingOnly(int stylus, int finger) {
    return stylus == KivDynamicsModeOff && finger == KivDynamicsModeStrokeEnd;
}

}  // namespace

// The members of the dynamics that share the size curve's shape.
struct KivPaintStroke::Member {
    // Opacity has no kind of its own: dynamicFlowWithBrush passes it as Flow with the opacity
    // settings.
    enum Kind { Size, Flow, Scatter, Pattern, Colour };
    Kind kind;
    int stylusMode;
    int fingerMode;
    // The value the curve starts from when its input is zero; a fade also ends here.
    float minimum;
    float fadeLength;  // 0: no fade
    // This flag and the two below it are read only while previewing; real strokes decide from the
    // modes themselves.
    bool any;
    bool inverted;
    bool ending;
};

KivPaintStrokeCache& KivPaintStroke::cache() {
    return sharedCache();
}

void KivPaintStroke::resetCache() {
    sharedCache() = KivPaintStrokeCache();
}

void KivPaintStroke::updateCacheWithBrush(const KivBrushInterface& brush, const std::optional<Color>& color) {
    KivPaintStrokeCache& cache = sharedCache();
    // Without properties the settings read earlier stay in the cache, while the colours below are
    // replaced in any case.
    if (const auto properties = brush.brushProperties()) cache.readBrushProperties(*properties);
    const Color paint = color.value_or(Color::colorWithWhite(1.0, 1.0));
    cache.paintRed = paint.red();
    cache.paintGreen = paint.green();
    cache.paintBlue = paint.blue();
    const Color dynamic = brush.dynamicPaintColor();
    cache.dynamicRed = dynamic.red();
    cache.dynamicGreen = dynamic.green();
    cache.dynamicBlue = dynamic.blue();
}

// Predicates ------------------------------------------------------------------------------

bool KivPaintStroke::isAnySizeDynamicsEnabled() { return anyEnabled(C().dynamicsSizeStylus, C().dynamicsSize); }
bool KivPaintStroke::isAnyFlowDynamicsEnabled() { return anyEnabled(C().dynamicsFlowStylus, C().dynamicsFlow); }
bool KivPaintStroke::isAnyOpacityDynamicsEnabled() {
    return anyEnabled(C().dynamicsOpacityStylus, C().dynamicsOpacity);
}
bool KivPaintStroke::isAnyScatterDynamicsEnabled() {
    return anyEnabled(C().dynamicsScatterStylus, C().dynamicsScatter);
}
bool KivPaintStroke::isAnyColorDynamicsEnabled() { return anyEnabled(C().dynamicsColorStylus, C().dynamicsColor); }
bool KivPaintStroke::isAnyPatternOpacityDynamicsEnabled() {
    return anyEnabled(C().dynamicsPatternOpacityStylus, C().dynamicsPatternOpacity);
}
bool KivPaintStroke::isAnyAngleDynamicsEnabled() { return anyEnabled(C().dynamicsAngleStylus, C().dynamicsAngle); }
bool KivPaintStroke::isAnyInvertedSizeDynamicsEnabled() {
    return anyInverted(C().dynamicsSizeStylus, C().dynamicsSize);
}
bool KivPaintStroke::isAnyInvertedFlowDynamicsEnabled() {
    return anyInverted(C().dynamicsFlowStylus, C().dynamicsFlow);
}
bool KivPaintStroke::isAnyInvertedOpacityDynamicsEnabled() {
    return anyInverted(C().dynamicsOpacityStylus, C().dynamicsOpacity);
}
bool KivPaintStroke::useEndingOnlyForDynamicsSizePressure() {
    return endingOnly(C().dynamicsSizeStylus, C().dynamicsSize);
}
bool KivPaintStroke::useEndingOnlyForDynamicsFlowPressure() {
    return endingOnly(C().dynamicsFlowStylus, C().dynamicsFlow);
}
bool KivPaintStroke::useEndingOnlyForDynamicsOpacityPressure() {
    return endingOnly(C().dynamicsOpacityStylus, C().dynamicsOpacity);
}

// Shape functions ---------------------------------------------------------------------------

float KivPaintStroke::scaleFromTouchRadius(float p) {
    // T is how far the scale may rise above 1. The bands are zero, a ramp to 1, a plateau, a ramp
    // to 1 + T and a second plateau: 0.065 gives 0.5, and 0.35 gives 1.5 when T is 1.
    const float T = C().dynamicsStylusTiltEffect;
    if (p <= 0.03f) return 0.0f;
    if (p <= 0.1f) return ramp((p - 0.03f) / 0.07f);
    if (p <= 0.3f) return 1.0f;
    if (p <= 0.4f) return 1.0f + T * ramp((p - 0.3f) / 0.1f);
    return 1.0f + T;
}

float KivPaintStroke::scaleFromAzimuth(float a) {
    // The same bands in reverse, since the scale grows as the angle falls. Dividing by a negative
    // width makes the ramp's input rise from 0 to 1: 1.25 gives 0.5, and 0.65 gives 1 + T / 2.
    const float T = C().dynamicsStylusTiltEffect;
    if (a >= 1.35f) return 0.0f;
    if (a >= 1.15f) return ramp((a - 1.35f) / -0.2f);
    if (a >= 0.75f) return 1.0f;
    if (a >= 0.55f) return 1.0f + T * ramp((a - 0.75f) / -0.2f);
    return 1.0f + T;
}

float KivPaintStroke::normalizeFromAzimuth(float a, bool linear, bool invert) {
    float d;
    if (linear) {
        // The angle is taken as a fraction of a quarter turn, and the result falls along a
        // parabola from 1 at 0.2 to 0 at 1. A fraction of 0.6 gives e = 0.5 and d = 0.75, or 0.25
        // when inverted.
        const float e = (float(double(a) / (std::numbers::pi / 2.0)) - 0.2f) / 0.8f;
        d = 1.0f - e * e;
    } else if (a >= 1.35f) {
        d = 0.0f;
    } else if (a >= 1.15f) {
        d = ramp((a - 1.35f) / -0.2f) * 0.5f;
    } else if (a >= 0.75f) {
        d = 0.5f;
    } else if (a >= 0.55f) {
        d = ramp((a - 0.75f) / -0.2f) * 0.5f + 0.5f;
    } else {
        d = 1.0f;
    }
    // The parabola turns negative for fractions above 1, so the range is enforced before the
    // inversion.
    d = std::clamp(d, 0.0f, 1.0f);
    return invert ? 1.0f - d : d;
}

float KivPaintStroke::patternOpacityPressureForPressure(float x) {
    // Two blending values take the pressure as it is; for the others it is complemented, so 0.25
    // becomes 0.75.
    return C().patternBlending == 29 || C().patternBlending == 30 ? x : 1.0f - x;
}

float KivPaintStroke::endingsScaleStart(bool start, bool end) {
    // E is the length of a taper, S the stroke length at which the ending began (0 while none is
    // recorded), F the full length and L this dab's place along the stroke.
    const float E = 100.0f * initialVelocity_;
    const float S = lengthWhenEndingStarted_;
    const float F = fullLength_;
    float L = currentLength_;
    // A taper of no length leaves the dab as it is (instead of dividing by zero).
    const auto over = [E](float length) { return E > 0.0f ? length / E : 1.0f; };
    // With no recorded ending the stroke is halved: the first half can only taper in and the
    // second only taper out. With E = 50 and F = 200, the lengths 10 and 190 both give 0.2, and
    // the middle is capped at 1.
    if (S == 0.0f) {
        float r;
        if (F / 2.0f > L)
            r = start ? over(L) : 1.0f;
        else
            r = end ? (F == 0.0f ? 0.0f : over(F - L)) : 1.0f;
        return std::min(r, 1.0f);
    }
    // The ending began before the starting taper was complete, so the fall starts from the level S
    // / E and not from 1. With E = 100, S = 40, F = 80 and L = 60 this is 0.5 × 0.4 = 0.2.
    if (L < E && L > S) {
        if (!end) return 1.0f;
        // A length past the end would make the factor negative. The clamp is also written back to
        // the dab, so curves evaluated afterwards use the shortened length.
        if (L > F) currentLength_ = L = F;
        return F == S ? 0.0f : ((F - L) / (F - S)) * over(S);
    }
    if (L < E) return start ? over(L) : 1.0f;
    // Past the starting taper the ending falls linearly from 1 at S to 0 at F: S = 200, F = 300
    // and L = 250 give 0.5.
    if (L > S && end) {
        if (L > F) currentLength_ = L = F;
        return F == S ? 0.0f : (F - L) / (F - S);
    }
    return 1.0f;
}

// Dynamics curves ------------------------------------------------------------------------------

float KivPaintStroke::fade(float fadeLength, float minimum) const {
    if (fadeLength <= 0.0f) return 1.0f;
    // Runs linearly from 1 down to the minimum and then stays there. With minimum 0.2 and fade
    // length 100, a dab at 50 gets 0.6.
    return (minimum - 1.0f) * std::min(currentLength_ / fadeLength, 1.0f) + 1.0f;
}

// Sources are tried in a fixed order: neutral when the dynamics are off, a simplified pressure
// curve for previews, then the stylus-side mode, and the finger-side mode alone only if no
// stylus-side factor was found. Results are not clamped, so a size may exceed 1. Colour runs the
// other way, as an amount that is 0 at full input.
float KivPaintStroke::dynamicValue(const Member& member) {
    const KivPaintStrokeCache& c = C();
    const bool colour = member.kind == Member::Colour;
    if (!c.dynamicsEnabled) return colour ? 0.0f : 1.0f;
    const float m = member.minimum;
    const float F = fade(member.fadeLength, m);
    const float p = pressure_;
    const float v = velocity_;
    const auto P = [](float x) { return patternOpacityPressureForPressure(x); };

    if (preview_) {
        switch (member.kind) {
        case Member::Size:
        case Member::Flow: {
            if (!member.any) return F;
            float g = p;
            // An ending-only taper leaves the first half of the preview at full strength. It
            // cannot meet the inversion below, because the modes that set one flag exclude the
            // other.
            if (member.ending && currentLength_ < fullLength_ / 2.0f) g = 1.0f;
            if (member.inverted) g = 1.0f - g;
            return (F - m) * g + m;
        }
        case Member::Scatter: return member.any ? (1.0f - m) * p + m : 1.0f;
        case Member::Pattern: return member.any ? (1.0f - m) * P(p) + m : 1.0f;
        case Member::Colour: return member.any ? 1.0f - p : 0.0f;
        }
    }

    const int a = member.stylusMode;
    const int b = member.fingerMode;
    const auto pressureFactor = [&](bool inverted) {
        // The gain of 1.25 reaches full effect at pressure 0.8 and lets size rise to 1.25 at
        // pressure 1. Flow is capped at the fade value, and the pattern takes no gain because its
        // input may be complemented.
        const float q = inverted ? 1.0f - p : p;
        switch (member.kind) {
        case Member::Flow: return std::min(1.25f * q, F);
        case Member::Pattern: return P(q);
        default: return 1.25f * q;
        }
    };
    std::optional<float> g;
    if (stylus_ && a != KivDynamicsModeOff) {
        if (a == KivDynamicsModePressure) {
            g = pressureFactor(false);
        } else if (a == KivDynamicsModePressureInverted) {
            g = pressureFactor(true);
        } else if (a == KivDynamicsModeTilt) {
            const float az = float(azimuth_);
            switch (member.kind) {
            case Member::Size:
                g = scaleFromAzimuth(az);
                // Growth above 1 is remembered because prepareOutput must then shift the dab along
                // the pen's tilt.
                if (*g > 1.0f) usingTiltScale_ = true;
                break;
            case Member::Scatter:
                g = scaleFromAzimuth(az);
                if (*g > 1.0f) usingTiltScatter_ = true;
                break;
            case Member::Pattern: g = P(normalizeFromAzimuth(az, true, true)); break;
            default: g = std::clamp(normalizeFromAzimuth(az, true, true), 0.0f, 1.0f); break;
            }
        } else {
            // Any other enabled stylus mode counts as full input, which still keeps the
            // finger-side mode from acting alone.
            g = 1.0f;
        }
    } else if (!stylus_ && a != KivDynamicsModeOff && touch3d_) {
        // Without a stylus, a touch with touch3d_ set still follows the stylus-side mode, but only
        // the two pressure modes vary; the rest count as full input.
        g = a == KivDynamicsModePressureInverted ? pressureFactor(true)
            : a == KivDynamicsModePressure       ? pressureFactor(false)
                                                 : 1.0f;
    }

    if (g) {
        // When a stylus-side factor exists, the finger-side velocity modes only dampen it. For
        // velocity from 0 to 1, V stays between base and 1; minimum 0.5 gives base 0.6. In
        // velocity mode, pressure 0.4 at velocity 1 gives a size of (0.5 × 0.5 + 0.5) × 0.6 = 0.45
        // without fade, so the result may fall below the minimum.
        const float base = (1.0f - m) * -0.8f + 1.0f;
        float V = 1.0f;
        if (b == KivDynamicsModeVelocityInverted)
            V = base + (1.0f - base) * (member.kind == Member::Pattern ? P(v) : v);
        else if (b == KivDynamicsModeVelocity)
            V = base + (1.0f - base) * (member.kind == Member::Pattern ? P(1.0f - v) : 1.0f - v);
        // Light pressure gives more of the dynamic colour. Above pressure 0.8 the amount can drop
        // below zero, and the blend's amount > 0 test then skips it.
        if (colour) return 1.0f - *g * V;
        return ((F - m) * *g + m) * V;
    }

    if (b == KivDynamicsModeOff) return colour ? 0.0f : F;
    float s = 1.0f;
    switch (b) {
    case KivDynamicsModeVelocity: s = 1.0f - v; break;
    case KivDynamicsModeVelocityInverted: s = v; break;
    case KivDynamicsModeStrokeEnd: s = endingsScaleStart(false, true); break;
    case KivDynamicsModeStrokeStartEnd: s = endingsScaleStart(true, true); break;
    case KivDynamicsModeTouchRadius: s = member.kind == Member::Flow ? p : scaleFromTouchRadius(p); break;
    default: break;
    }
    switch (member.kind) {
    // Both forms give F at s = 1, so the curve is continuous. Above 1 the size is multiplied
    // directly: with minimum 0.2 and no fade, s = 1.5 gives 1.5, where the blend would give only
    // 1.4.
    case Member::Size: return s >= 1.0f ? F * s : (F - m) * s + m;
    case Member::Flow: return (F - m) * s + m;
    case Member::Scatter: return (1.0f - m) * s + m;
    case Member::Pattern: return (1.0f - m) * P(s) + m;
    case Member::Colour: return 1.0f - s;
    }
    return 1.0f;
}

float KivPaintStroke::dynamicScaleWithBrush(const KivBrushInterface&) {
    const KivPaintStrokeCache& c = C();
    // The brush argument is not read here or in the other curves: the settings come from the
    // shared cache, which must have been filled for this brush beforehand.
    return dynamicValue({Member::Size, c.dynamicsSizeStylus, c.dynamicsSize, c.dynamicsMinScale, c.dynamicsSizeFade,
                         isAnySizeDynamicsEnabled(), isAnyInvertedSizeDynamicsEnabled(),
                         useEndingOnlyForDynamicsSizePressure()});
}

float KivPaintStroke::dynamicFlowWithBrush(const KivBrushInterface&, int flowMode) {
    const KivPaintStrokeCache& c = C();
    // Mode 1 selects the flow settings and any other value the opacity settings.
    if (flowMode == 1)
        return dynamicValue({Member::Flow, c.dynamicsFlowStylus, c.dynamicsFlow, c.dynamicsMinFlow,
                             c.dynamicsFlowFade, isAnyFlowDynamicsEnabled(), isAnyInvertedFlowDynamicsEnabled(),
                             useEndingOnlyForDynamicsFlowPressure()});
    return dynamicValue({Member::Flow, c.dynamicsOpacityStylus, c.dynamicsOpacity, c.dynamicsMinOpacity,
                         c.dynamicsOpacityFade, isAnyOpacityDynamicsEnabled(), isAnyInvertedOpacityDynamicsEnabled(),
                         useEndingOnlyForDynamicsOpacityPressure()});
}

float KivPaintStroke::dynamicScatterWithBrush(const KivBrushInterface&) {
    const KivPaintStrokeCache& c = C();
    // A fade length of 0 turns fading off. The last two flags stay false because the preview reads
    // them only for size and flow.
    return dynamicValue({Member::Scatter, c.dynamicsScatterStylus, c.dynamicsScatter, c.dynamicsMinScatter, 0.0f,
                         isAnyScatterDynamicsEnabled(), false, false});
}

float KivPaintStroke::dynamicPatternOpacityWithBrush(const KivBrushInterface&) {
    const KivPaintStrokeCache& c = C();
    return dynamicValue({Member::Pattern, c.dynamicsPatternOpacityStylus, c.dynamicsPatternOpacity,
                         c.dynamicsMinPatternOpacity, 0.0f, isAnyPatternOpacityDynamicsEnabled(), false, false});
}

float KivPaintStroke::dynamicColorWithBrush(const KivBrushInterface&) {
    const KivPaintStrokeCache& c = C();
    // The minimum is 0 so that the amount of dynamic colour can cover its whole range.
    return dynamicValue(
        {Member::Colour, c.dynamicsColorStylus, c.dynamicsColor, 0.0f, 0.0f, isAnyColorDynamicsEnabled(), false, false});
}

float KivPaintStroke::dynamicAngleWithBrush(const KivBrushInterface&) {
    const KivPaintStrokeCache& c = C();
    if (!c.dynamicsEnabled) return 0.0f;
    // Set from the modes and not from the angle, so a dab whose angle happens to be 0 still
    // reports that rotation may occur.
    rotationPossible_ = isAnyAngleDynamicsEnabled();
    if (preview_) {
        if (c.dynamicsAngle == KivDynamicsModeInitialDirection) return initialDirection_;
        return isAnyAngleDynamicsEnabled() ? direction_ : 0.0f;
    }
    // With a stylus, an enabled stylus-side mode decides alone: anything but rotation gives 0,
    // even if a finger-side direction mode is set.
    if (stylus_ && c.dynamicsAngleStylus != KivDynamicsModeOff)
        return c.dynamicsAngleStylus == KivDynamicsModeRotation ? float(KivAngleWrap(azimuthRotation_)) : 0.0f;
    if (c.dynamicsAngle == KivDynamicsModeStrokeDirection) return direction_;
    if (c.dynamicsAngle == KivDynamicsModeInitialDirection) return initialDirection_;
    return 0.0f;
}

// Adding the dynamics ------------------------------------------------------------------------------

void KivPaintStroke::addDynamicsWithBrush(const KivBrushInterface& brush, KivRandom& R, bool secondBrush) {
    KivPaintStrokeCache& c = sharedCache();
    // The curves only ever switch these flags on, so a dab evaluated again would otherwise keep
    // old values.
    usingTiltScale_ = usingTiltScatter_ = false;
    inputStamp_ = secondBrush ? brush.secondStamp() : brush.stamp();
    const auto tip = inputStamp_ ? inputStamp_->storage() : nullptr;
    size_ = tip ? tip->size() : CGSizeMake(0, 0);
    // prepareOutput multiplies this by dynamicFlow_, so it must start from 1.
    flow_ = 1.0f;
    maxFlow_ = 1.0f;
    dynamicAngle_ = dynamicAngleWithBrush(brush);

    double r = c.paintRed, g = c.paintGreen, b = c.paintBlue;
    if (secondBrush) {
        // The second brush bypasses the curves: it has fixed flow, unit scale, its own jitter and
        // scatter, and the plain paint colour.
        dynamicFlow_ = c.auxFlow;
        dynamicScale_ = CGPointMake(1, 1);
        dynamicAngle_ += c.auxJitterAngle * R.nextFloatMin1Plu1();
        const float fx = R.nextFloat01(), fy = R.nextFloat01(), sx = R.nextSign(), sy = R.nextSign();
        dynamicScatter_ = CGPointMake(double(fx) * double(sx) * double(c.auxScatterX) / 2.0,
                                      double(fy) * double(sy) * double(c.auxScatterY) / 2.0);
        pixelDouble_ = Pixel{r, g, b, 1.0};
        return;
    }

    const bool J = c.jitterEnabled;
    // With the dynamics off every curve answers its neutral value (none for the
    // colour): the curves are asked only when they are on.
    const bool dynamics = c.dynamicsEnabled;
    const float scale = dynamics ? dynamicScaleWithBrush(brush) : 1.0f;
    float f = dynamics ? dynamicFlowWithBrush(brush, 1) : 1.0f;
    float o = dynamics ? dynamicFlowWithBrush(brush, 0) : 1.0f;
    const float q = dynamics ? dynamicPatternOpacityWithBrush(brush) : 1.0f;
    float amount = dynamics ? dynamicColorWithBrush(brush) : 0.0f;

    // A draw happens only when its setting is on, and all dabs share the sequence. Moving, adding
    // or skipping one changes every later random value, so keep the order from here down to the
    // colour jitter.
    if (J && c.jitterAngle != 0.0f) jitterAngle_ = c.jitterAngle * R.nextFloatMin1Plu1();

    const float X = c.scatterX / 2.0f;
    const float Y = c.scatterY / 2.0f;
    if (J && !(X == 0.0f && Y == 0.0f)) {
        // Separate variables fix the order of the four draws; as call arguments their order would
        // be unspecified.
        const float fx = R.nextFloat01(), fy = R.nextFloat01(), sx = R.nextSign(), sy = R.nextSign();
        const float D = dynamicScatterWithBrush(brush);
        // Kept for prepareOutput, which adds it to the growth used for the tilt shift.
        tiltScatter_ = Y * D;
        // The scatter setting is a full width, so half of it is the reach to each side: a fraction
        // of 0.6, sign −1 and scatterX 10 give −3 before D is applied.
        dynamicScatter_ = CGPointMake(fx * sx * X * D, fy * sy * Y * D);
    } else {
        dynamicScatter_ = CGPointMake(0, 0);
    }

    // Jitter only shrinks: a setting of 0.3 and a draw of 0.5 give 0.85. G acts on both axes,
    // while H narrows the height alone.
    const float G = J && c.jitterSize != 0.0f ? 1.0f - c.jitterSize * R.nextFloat01() : 1.0f;
    const float H = J && c.jitterSqueeze != 0.0f ? 1.0f - c.jitterSqueeze * R.nextFloat01() : 1.0f;
    dynamicScale_ = CGPointMake(scale * G, scale * G * H);

    if (J && c.jitterOpacity != 0.0f) {
        const float k = c.jitterOpacity;
        // The bounds lie k either side of the value in proportion, with the upper one held at 1:
        // opacity 0.8 and k 0.25 give 0.6 to 1.0.
        o = R.nextFloatMin((1.0f - k) * o, std::min((1.0f + k) * o, 1.0f));
    }
    maxFlow_ = o;
    patternEachStrokeOpacity_ = q * c.patternOpacity;

    // toolFlow_ is 0 until set, so it must be filled in before this call or the dab has no flow.
    // It is applied ahead of the jitter so that the cap at 1 covers the product.
    f = f * toolFlow_;
    if (J && c.jitterFlow != 0.0f) {
        const float k = c.jitterFlow;
        f = R.nextFloatMin((1.0f - k) * f, std::min((1.0f + k) * f, 1.0f));
    }
    dynamicFlow_ = f;

    dynamicFlipX_ = J && c.jitterFlipX ? R.nextBool() : false;
    dynamicFlipY_ = J && c.jitterFlipY ? R.nextBool() : false;

    if (J || c.dynamicsEnabled) {
        // A dab at length 0 picks the colour for the stroke, and later dabs reuse it from the
        // cache unless dynamicColorEachStroke asks for a new one at each dab.
        if (currentLength_ == 0.0f || c.dynamicColorEachStroke) {
            if (J && c.jitterWithColor > 0.0f) {
                const float k = c.jitterWithColor;
                amount = R.nextFloatMin(std::max(amount - k, 0.0f), std::min(amount + k, 1.0f));
            }
            if (amount > 0.0f) {
                // Moves each channel towards the dynamic colour by the amount: red 0.2 towards 1.0
                // with amount 0.25 gives 0.4.
                r += (c.dynamicRed - r) * amount;
                g += (c.dynamicGreen - g) * amount;
                b += (c.dynamicBlue - b) * amount;
            }
            if (J && (c.jitterHue > 0.0f || c.jitterSaturation > 0.0f || c.jitterLightness > 0.0f)) {
                double h = 0, s = 0, v = 0;
                KivRGBToHSV(r, g, b, &h, &s, &v);
                // Hue jitter is a total width, hence the halves, while saturation and lightness
                // move by the full setting each way. The hue is clamped and does not wrap: 0.05
                // with jitter 0.2 ranges from 0 to 0.15.
                h = R.nextFloatMin(std::max(float(h) - c.jitterHue / 2.0f, 0.0f),
                                   std::min(float(h) + c.jitterHue / 2.0f, 1.0f));
                s = R.nextFloatMin(std::max(float(s) - c.jitterSaturation, 0.0f),
                                   std::min(float(s) + c.jitterSaturation, 1.0f));
                v = R.nextFloatMin(std::max(float(v) - c.jitterLightness, 0.0f),
                                   std::min(float(v) + c.jitterLightness, 1.0f));
                KivHSVToRGB(h, s, v, &r, &g, &b);
            }
            // Saved before the preview turns grey, so the cache keeps the real colour.
            c.strokeRed = r;
            c.strokeGreen = g;
            c.strokeBlue = b;
        } else {
            r = c.strokeRed;
            g = c.strokeGreen;
            b = c.strokeBlue;
        }
    }
    // The weights add up to 1, so white stays white while pure green becomes 0.587.
    if (preview_ && !c.showColoredPreview) r = g = b = 0.299 * r + 0.587 * g + 0.114 * b;
    pixelDouble_ = Pixel{r, g, b, 1.0};
}

// Output geometry -----------------------------------------------------------------------------------

void KivPaintStroke::prepareOutput() {
    // A second run would multiply the flow by dynamicFlow_ again.
    if (prepared_) return;
    prepared_ = true;
    const std::shared_ptr<KivStamp>& stamp = inputStamp_;
    const float tipAngle = stamp ? stamp->angle() : 0.0f;
    if (tipAngle != 0.0f) rotationPossible_ = true;
    // A leaves out the random jitter and serves the tilt shift; K includes it and turns the drawn
    // rectangle.
    const float A = float(KivAngleWrap(double(tipAngle + dynamicAngle_)));
    const float K = float(KivAngleWrap(double(jitterAngle_ + A)));
    flow_ = dynamicFlow_ * flow_;
    bool smallest = false;
    if (stamp) {
        // The stamp is held by a shared pointer and may serve other dabs, so this dab's edge
        // setting is applied before its storage is requested.
        stamp->setHardEdges(hardEdges_);
        outputStorage_ = highQualityResize_ ? stamp->storageWithScale(dynamicScale_, &smallest) : stamp->storage();
    }
    if (!outputStorage_) {
        // A tip that cannot be rendered leaves an empty dab where the dab would be.
        rect_ = CGRectMake(location_.x, location_.y, 0, 0);
        return;
    }

    // Scatter shrinks and grows with the dab, and is then turned by the stroke direction so that x
    // runs along the stroke and y across it. With direction π/2, sx 0.5, sy 0 and scatterSize_.x
    // 20, the offset is 10 along y.
    const double sx = dynamicScatter_.x * dynamicScale_.x;
    const double sy = dynamicScatter_.y * dynamicScale_.y;
    const double d = double(direction_);
    // Without scatter the offsets are zeros, whose sign alone the trigonometry
    // decides: it is skipped where adding them cannot change the place (a
    // coordinate of zero could change its sign; a turn or size that is not
    // finite makes them not numbers).
    double offsetX = 0, offsetY = 0;
    if (sx != 0.0 || sy != 0.0 || !std::isfinite(d) || !std::isfinite(scatterSize_.x) || location_.x == 0.0 ||
        location_.y == 0.0) {
        offsetX = (std::cos(d) * sx - std::sin(d) * sy) * scatterSize_.x;
        offsetY = (std::sin(d) * sx + std::cos(d) * sy) * scatterSize_.x;
    }

    const double W = outputStorage_->size().width;
    const double H = outputStorage_->size().height;
    const double levelScale = outputStorage_->mipmapScale();
    // The storage may already be reduced, so only the remaining scale is applied: scale 0.3 with
    // mipmapScale 0.25 gives 1.2, and a storage 64 wide is drawn 76.8 wide.
    double kx = dynamicScale_.x / levelScale;
    double ky = dynamicScale_.y / levelScale;
    // With `smallest` set, a tip that should be smaller still is drawn at the storage's own size
    // and its flow is lowered by the missing area instead. Factors of 0.5 and 0.5 quarter the
    // flow.
    if (smallest && (kx < 1.0 || ky < 1.0)) {
        double f = std::min(kx, 1.0);
        if (ky < 1.0) f = ky * f;
        flow_ = float(f) * flow_;
        kx = std::max(kx, 1.0);
        ky = std::max(ky, 1.0);
    }
    double cx = location_.x + offsetX;
    double cy = location_.y + offsetY;
    const double w = W * kx;
    const double h = H * ky;

    if (usingTiltScale_ || usingTiltScatter_) {
        const float theta = A - float(azimuthRotation_);
        // R is the dab's extent along the tilt and V half of what the scaling adds to it. Moving
        // the centre by V sends the growth to one side: R = 40 and S = 1.5 move it by 10, along +y
        // when the rotation is 0.
        const float R = std::abs(float(scatterSize_.x) * std::sin(theta) + float(scatterSize_.y) * std::cos(theta));
        float S = usingTiltScale_ ? float(dynamicScale_.x) : 1.0f;
        if (usingTiltScatter_) S = (tiltScatter_ + 1.0f) * S;
        const float V = (R * S - R) / 2.0f;
        cx -= std::sin(azimuthRotation_) * double(V);
        cy += std::cos(azimuthRotation_) * double(V);
    }
    // Snapping comes after every shift, so the final centre sits in the middle of a pixel: 10.2
    // and 10.9 both become 10.5.
    if (hardEdges_) {
        cx = std::floor(cx) + 0.5;
        cy = std::floor(cy) + 0.5;
    }
    rect_ = CGRectMake(cx - w / 2.0, cy - h / 2.0, w, h);
    // An upright dab is fully described by its rectangle, so rectPoints_ is written only for a
    // turned or mirrored one.
    if (K == 0.0f && !dynamicFlipX_ && !dynamicFlipY_) return;

    const double cosK = std::cos(double(K));
    const double sinK = std::sin(double(K));
    // The translation terms map the centre (cx, cy) onto itself, so the rectangle turns in place.
    const CGAffineTransform rotation =
        CGAffineTransformMake(cosK, sinK, -sinK, cosK, cx - cx * cosK + cy * sinK, cy - cx * sinK - cy * cosK);
    KivPointList corners = KivPointsApplyAffineTransform(KivPointsFromRect(rect_), rotation);
    // Flips leave the four places alone and change only which tip corner belongs to each. Doing
    // this after the rotation mirrors the tip along its own axes; both flips together give the
    // order 3, 2, 1, 0.
    if (dynamicFlipX_) corners = {corners[1], corners[0], corners[3], corners[2]};
    if (dynamicFlipY_) corners = {corners[2], corners[3], corners[0], corners[1]};
    rectPoints_ = corners;
    rectAngle_ = K;
}

std::shared_ptr<KivPaintStroke> KivPaintStroke::copy() const {
    // Call this after prepareOutput and do not prepare the result: its inputs and prepared_ keep
    // their defaults, so preparing it would replace the copied flow and rectangle with zeros. The
    // output storage is shared, not duplicated.
    auto copy = std::make_shared<KivPaintStroke>();
    copy->rect_ = rect_;
    copy->rectPoints_ = rectPoints_;
    copy->rectAngle_ = rectAngle_;
    copy->rotationPossible_ = rotationPossible_;
    copy->flow_ = flow_;
    copy->maxFlow_ = maxFlow_;
    copy->patternEachStrokeOpacity_ = patternEachStrokeOpacity_;
    copy->outputStorage_ = outputStorage_;
    copy->hardEdges_ = hardEdges_;
    copy->strokeNumber_ = strokeNumber_;
    copy->processWetness_ = processWetness_;
    copy->pixelDouble_ = pixelDouble_;
    copy->highQualityResize_ = highQualityResize_;
    copy->paintLoadAmount_ = paintLoadAmount_;
    return copy;
}

QString KivPaintStroke::description() const {
    return QStringLiteral("Stroke") + QString::asprintf(" rect: {{%g, %g}, {%g, %g}}", rect_.origin.x, rect_.origin.y,
                                                        rect_.size.width, rect_.size.height);
}
