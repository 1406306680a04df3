#include "app/panels/dock/MVFilterValueRows.h"

#include "engine/adjustments/KivAddNoiseFilter.h"
#include "engine/adjustments/KivBoxBlurFilter.h"
#include "engine/adjustments/KivCheckerboardFilter.h"
#include "engine/adjustments/KivCircleWavesFilter.h"
#include "engine/adjustments/KivDiffuseFilter.h"
#include "engine/adjustments/KivEdgeDetectFilter.h"
#include "engine/adjustments/KivEmbossFilter.h"
#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/adjustments/KivHighPassFilter.h"
#include "engine/adjustments/KivMotionBlurFilter.h"
#include "engine/adjustments/KivOffsetFilter.h"
#include "engine/adjustments/KivPatternizeFilter.h"
#include "engine/adjustments/KivPinchFilter.h"
#include "engine/adjustments/KivPixelizeFilter.h"
#include "engine/adjustments/KivPolarCoordinatesFilter.h"
#include "engine/adjustments/KivRadialBlurFilter.h"
#include "engine/adjustments/KivSharpenFilter.h"
#include "engine/adjustments/KivStripesFilter.h"
#include "engine/adjustments/KivSurfaceBlurFilter.h"
#include "engine/adjustments/KivTwirlFilter.h"
#include "engine/adjustments/KivUnsharpMaskFilter.h"
#include "engine/adjustments/KivVignetteFilter.h"
#include "engine/adjustments/KivZoomBlurFilter.h"

namespace {

const QString kPixels = QStringLiteral(" px");
const QString kDegrees = QStringLiteral("°");
const QString kPercent = QStringLiteral(" %");
constexpr double kDegreesPerRadian = 57.29578;

template <class Filter>
MVFilterValueRows::Option edgeModeOf(const std::shared_ptr<Filter>& filter) {
    const std::weak_ptr<Filter> weak = filter;
    return {[weak] { const auto f = weak.lock(); return f ? f->edgeMode() : 2; },
            [weak](int mode) { if (const auto f = weak.lock()) f->setEdgeMode(mode); }};
}

// A number row reading and writing the filter through the member functions.
template <class Filter>
MVFilterValueRows::Number numberOf(const std::shared_ptr<Filter>& filter, MVFilterValueRows::Number row,
                                   double (Filter::*get)() const, void (Filter::*set)(double)) {
    const std::weak_ptr<Filter> weak = filter;
    row.get = [weak, get] { const auto f = weak.lock(); return f ? (f.get()->*get)() : 0.0; };
    row.set = [weak, set](double v) { if (const auto f = weak.lock()) (f.get()->*set)(v); };
    return row;
}

template <class Filter>
MVFilterValueRows::Number radiusOf(const std::shared_ptr<Filter>& filter, int decimals = 1) {
    return numberOf<Filter>(filter,
                            {QStringLiteral("radius"), QStringLiteral("Radius"), Filter::kMinRadius, Filter::kMaxRadius,
                             Filter::kDefaultRadius, decimals, kPixels, 1, {}, {}},
                            &Filter::radius, &Filter::setRadius);
}

// "Amount", a fraction shown in per cent.
template <class Filter>
MVFilterValueRows::Number amountOf(const std::shared_ptr<Filter>& filter) {
    return numberOf<Filter>(filter,
                            {QStringLiteral("amount"), QStringLiteral("Amount"), Filter::kMinAmount, Filter::kMaxAmount,
                             Filter::kDefaultAmount, 0, kPercent, 100, {}, {}},
                            &Filter::amount, &Filter::setAmount);
}

// A switch reading and writing the filter through the member functions.
template <class Filter>
MVFilterValueRows::Switch switchOf(const std::shared_ptr<Filter>& filter, const QString& key, const QString& title,
                                   bool (Filter::*get)() const, void (Filter::*set)(bool)) {
    const std::weak_ptr<Filter> weak = filter;
    return {key, title, [weak, get] { const auto f = weak.lock(); return f && (f.get()->*get)(); },
            [weak, set](bool on) { if (const auto f = weak.lock()) (f.get()->*set)(on); }};
}

// A render filter's first ("color") or second ("color2") colour.
MVFilterValueRows::Colour colourOf(const std::shared_ptr<KivRenderFilter>& filter, bool second) {
    const std::weak_ptr<KivRenderFilter> weak = filter;
    return {second ? QStringLiteral("color2") : QStringLiteral("color"),
            second ? QStringLiteral("Color 2") : QStringLiteral("Color"),
            [weak, second] {
                const auto f = weak.lock();
                return f ? (second ? f->color2() : f->color()) : Color::blackColor();
            },
            [weak, second](const Color& colour) {
                if (const auto f = weak.lock()) second ? f->setColor2(colour) : f->setColor(colour);
            },
            second ? Color::whiteColor() : Color::blackColor()};
}

// A fraction shown in per cent.
template <class Filter>
MVFilterValueRows::Number percentOf(const std::shared_ptr<Filter>& filter, const QString& key, const QString& title,
                                    double maximum, double defaultValue, double (Filter::*get)() const,
                                    void (Filter::*set)(double)) {
    return numberOf<Filter>(filter, {key, title, 0, maximum, defaultValue, 0, kPercent, 100, {}, {}}, get, set);
}

// "Angle" in degrees, "Height" and "Amount" of a relief.
void reliefRows(MVFilterValueRows& rows, const std::shared_ptr<KivReliefFilter>& f) {
    rows.numbers = {numberOf<KivReliefFilter>(f,
                                              {QStringLiteral("angle"), QStringLiteral("Angle"),
                                               -KivReliefFilter::kMaxAngle, KivReliefFilter::kMaxAngle,
                                               KivReliefFilter::kDefaultAngle, 0, kDegrees, kDegreesPerRadian, {}, {}},
                                              &KivReliefFilter::angle, &KivReliefFilter::setAngle),
                    numberOf<KivReliefFilter>(f,
                                              {QStringLiteral("height"), QStringLiteral("Height"),
                                               KivReliefFilter::kMinHeight, KivReliefFilter::kMaxHeight,
                                               KivReliefFilter::kDefaultHeight, 0, kPixels, 1, {}, {}},
                                              &KivReliefFilter::height, &KivReliefFilter::setHeight),
                    amountOf<KivReliefFilter>(f)};
    rows.edgeMode = edgeModeOf<KivReliefFilter>(f);
    rows.edgeModeAfter = 3;
}

// "Center X" and "Center Y", within the filter's range, starting in the document's middle.
template <class Filter>
void addCenter(MVFilterValueRows& rows, const std::shared_ptr<Filter>& filter) {
    const std::weak_ptr<Filter> weak = filter;
    const CGRect range = filter->centerRange();
    const CGPoint middle = filter->center();
    for (const bool x : {true, false}) {
        MVFilterValueRows::Number row{x ? QStringLiteral("centerX") : QStringLiteral("centerY"),
                                      x ? QStringLiteral("Center X") : QStringLiteral("Center Y"),
                                      x ? CGRectGetMinX(range) : CGRectGetMinY(range),
                                      x ? CGRectGetMaxX(range) : CGRectGetMaxY(range),
                                      x ? middle.x : middle.y, 1, kPixels, 1, {}, {}};
        row.get = [weak, x] {
            const auto f = weak.lock();
            return f ? (x ? f->center().x : f->center().y) : 0.0;
        };
        row.set = [weak, x](double v) {
            const auto f = weak.lock();
            if (!f) return;
            const CGPoint c = f->center();
            f->moveCenterToLocation(x ? CGPointMake(v, c.y) : CGPointMake(c.x, v));
        };
        rows.numbers.push_back(row);
    }
}

// The values of a centred distortion, then "Scale", the edge mode, the centre
// and "proportional" (on by default).
void distortionRows(MVFilterValueRows& rows, const std::shared_ptr<KivCenteredDistortFilter>& f,
                    std::vector<MVFilterValueRows::Number> values) {
    rows.numbers = std::move(values);
    rows.numbers.push_back(numberOf<KivCenteredDistortFilter>(
        f,
        {QStringLiteral("scale"), QStringLiteral("Scale"), KivCenteredDistortFilter::kMinScale,
         KivCenteredDistortFilter::kMaxScale, KivCenteredDistortFilter::kDefaultScale, 0, kPercent, 100, {}, {}},
        &KivCenteredDistortFilter::scale, &KivCenteredDistortFilter::setScale));
    rows.edgeMode = edgeModeOf(f);
    rows.edgeModeAfter = rows.numbers.size();
    addCenter(rows, f);
    rows.switches = {switchOf<KivCenteredDistortFilter>(f, QStringLiteral("proportional"), QStringLiteral("proportional"),
                                                        &KivCenteredDistortFilter::proportional,
                                                        &KivCenteredDistortFilter::setProportional)};
    rows.switches.back().defaultOn = true;
}

}  // namespace

MVFilterValueRows MVFilterValueRows::forFilter(const std::shared_ptr<KivFilterable>& filter) {
    MVFilterValueRows rows;
    if (const auto f = std::dynamic_pointer_cast<KivGaussianBlurFilter>(filter)) {
        rows.numbers = {radiusOf(f)};
        rows.edgeMode = edgeModeOf(f);
    } else if (const auto f = std::dynamic_pointer_cast<KivBoxBlurFilter>(filter)) {
        rows.numbers = {radiusOf(f)};
        rows.edgeMode = edgeModeOf(f);
    } else if (const auto f = std::dynamic_pointer_cast<KivSurfaceBlurFilter>(filter)) {
        const std::weak_ptr<KivSurfaceBlurFilter> weak = f;
        Number threshold{QStringLiteral("threshold"), QStringLiteral("Threshold"), KivSurfaceBlurFilter::kMinThreshold,
                         KivSurfaceBlurFilter::kMaxThreshold, KivSurfaceBlurFilter::kDefaultThreshold, 0, {}, 1,
                         [weak] { const auto s = weak.lock(); return s ? double(s->threshold()) : 0.0; },
                         [weak](double v) { if (const auto s = weak.lock()) s->setThreshold(int(v)); }};
        rows.numbers = {radiusOf(f, 0), threshold};
        rows.edgeMode = edgeModeOf(f);
        rows.edgeModeAfter = 2;
    } else if (const auto f = std::dynamic_pointer_cast<KivMotionBlurFilter>(filter)) {
        rows.numbers = {radiusOf(f),
                        numberOf<KivMotionBlurFilter>(f,
                                                      {QStringLiteral("angle"), QStringLiteral("Angle"),
                                                       -KivMotionBlurFilter::kMaxAngle, KivMotionBlurFilter::kMaxAngle,
                                                       0, 2, kDegrees, kDegreesPerRadian, {}, {}},
                                                      &KivMotionBlurFilter::angle, &KivMotionBlurFilter::setAngle)};
        rows.edgeMode = edgeModeOf(f);
    } else if (const auto f = std::dynamic_pointer_cast<KivRadialBlurFilter>(filter)) {
        rows.numbers = {numberOf<KivRadialBlurFilter>(f,
                                                      {QStringLiteral("angle"), QStringLiteral("Angle"),
                                                       KivRadialBlurFilter::kMinAngle, f->maxAngle(),
                                                       KivRadialBlurFilter::kDefaultAngle, 2, kDegrees,
                                                       kDegreesPerRadian, {}, {}},
                                                      &KivRadialBlurFilter::angle, &KivRadialBlurFilter::setAngle)};
        rows.edgeMode = edgeModeOf(f);
        addCenter(rows, f);
    } else if (const auto f = std::dynamic_pointer_cast<KivSharpenFilter>(filter)) {
        rows.numbers = {numberOf<KivSharpenFilter>(f,
                                                   {QStringLiteral("strength"), QStringLiteral("Strength"),
                                                    KivSharpenFilter::kMinStrength, KivSharpenFilter::kMaxStrength,
                                                    KivSharpenFilter::kDefaultStrength, 0, {}, 1, {}, {}},
                                                   &KivSharpenFilter::strength, &KivSharpenFilter::setStrength)};
        rows.edgeMode = edgeModeOf(f);
    } else if (const auto f = std::dynamic_pointer_cast<KivUnsharpMaskFilter>(filter)) {
        rows.numbers = {radiusOf(f), amountOf(f),
                        numberOf<KivUnsharpMaskFilter>(f,
                                                       {QStringLiteral("threshold"), QStringLiteral("Threshold"), 0,
                                                        KivUnsharpMaskFilter::kMaxThreshold, 0, 0, {}, 1, {}, {}},
                                                       &KivUnsharpMaskFilter::threshold,
                                                       &KivUnsharpMaskFilter::setThreshold)};
        rows.edgeMode = edgeModeOf(f);
        rows.edgeModeAfter = 3;
    } else if (const auto f = std::dynamic_pointer_cast<KivHighPassFilter>(filter)) {
        rows.numbers = {radiusOf(f), amountOf(f)};
    } else if (const auto f = std::dynamic_pointer_cast<KivEdgeDetectFilter>(filter)) {
        rows.numbers = {numberOf<KivEdgeDetectFilter>(f,
                                                      {QStringLiteral("blurRadius"), QStringLiteral("Blur Radius"), 0,
                                                       KivEdgeDetectFilter::kMaxBlurRadius, 0, 1, kPixels, 1, {}, {}},
                                                      &KivEdgeDetectFilter::blurRadius,
                                                      &KivEdgeDetectFilter::setBlurRadius),
                        amountOf(f),
                        numberOf<KivEdgeDetectFilter>(f,
                                                      {QStringLiteral("threshold"), QStringLiteral("Threshold"), 0,
                                                       KivEdgeDetectFilter::kMaxThreshold, 0, 0, {}, 1, {}, {}},
                                                      &KivEdgeDetectFilter::threshold,
                                                      &KivEdgeDetectFilter::setThreshold)};
        rows.edgeMode = edgeModeOf(f);
        rows.edgeModeAfter = 3;
        rows.switches = {switchOf<KivEdgeDetectFilter>(f, QStringLiteral("color"), QStringLiteral("Color"),
                                                       &KivEdgeDetectFilter::color, &KivEdgeDetectFilter::setColor),
                         switchOf<KivEdgeDetectFilter>(f, QStringLiteral("black"), QStringLiteral("Black"),
                                                       &KivEdgeDetectFilter::black, &KivEdgeDetectFilter::setBlack)};
    } else if (const auto f = std::dynamic_pointer_cast<KivEmbossFilter>(filter)) {
        reliefRows(rows, f);
        rows.switches = {switchOf<KivEmbossFilter>(f, QStringLiteral("color"), QStringLiteral("Color"),
                                                   &KivEmbossFilter::color, &KivEmbossFilter::setColor)};
    } else if (const auto f = std::dynamic_pointer_cast<KivReliefFilter>(filter)) {
        reliefRows(rows, f);
    } else if (const auto f = std::dynamic_pointer_cast<KivTwirlFilter>(filter)) {
        distortionRows(rows, f,
                       {numberOf<KivTwirlFilter>(f,
                                                 {QStringLiteral("angle"), QStringLiteral("Angle"),
                                                  -KivTwirlFilter::kMaxAngle, KivTwirlFilter::kMaxAngle,
                                                  KivTwirlFilter::kDefaultAngle, 0, kDegrees, kDegreesPerRadian, {}, {}},
                                                 &KivTwirlFilter::angle, &KivTwirlFilter::setAngle)});
    } else if (const auto f = std::dynamic_pointer_cast<KivPinchFilter>(filter)) {
        distortionRows(rows, f, {amountOf(f)});
    } else if (const auto f = std::dynamic_pointer_cast<KivCircleWavesFilter>(filter)) {
        using Waves = KivCircleWavesFilter;
        distortionRows(rows, f,
                       {numberOf<Waves>(f,
                                        {QStringLiteral("angle"), QStringLiteral("Angle"), -Waves::kMaxAngle,
                                         Waves::kMaxAngle, Waves::kDefaultAngle, 0, kDegrees, kDegreesPerRadian, {}, {}},
                                        &Waves::angle, &Waves::setAngle),
                        numberOf<Waves>(f,
                                        {QStringLiteral("count"), QStringLiteral("Count"), Waves::kMinCount,
                                         Waves::kMaxCount, Waves::kDefaultCount, 0, {}, 1, {}, {}},
                                        &Waves::count, &Waves::setCount)});
    } else if (const auto f = std::dynamic_pointer_cast<KivAddNoiseFilter>(filter)) {
        rows.numbers = {numberOf<KivAddNoiseFilter>(f,
                                                    {QStringLiteral("amount"), QStringLiteral("Amount"), 0,
                                                     KivAddNoiseFilter::kMaxAmount, KivAddNoiseFilter::kDefaultAmount,
                                                     0, kPercent, 100, {}, {}},
                                                    &KivAddNoiseFilter::amount, &KivAddNoiseFilter::setAmount)};
        rows.switches = {switchOf<KivAddNoiseFilter>(f, QStringLiteral("color"), QStringLiteral("Color"),
                                                     &KivAddNoiseFilter::color, &KivAddNoiseFilter::setColor)};
    } else if (const auto f = std::dynamic_pointer_cast<KivDiffuseFilter>(filter)) {
        rows.numbers = {numberOf<KivDiffuseFilter>(f,
                                                   {QStringLiteral("amount"), QStringLiteral("Amount"), 0,
                                                    KivDiffuseFilter::kMaxAmount, KivDiffuseFilter::kDefaultAmount, 0,
                                                    kPixels, 1, {}, {}},
                                                   &KivDiffuseFilter::amount, &KivDiffuseFilter::setAmount)};
        rows.edgeMode = edgeModeOf(f);
    } else if (const auto f = std::dynamic_pointer_cast<KivPixelizeFilter>(filter)) {
        rows.numbers = {numberOf<KivPixelizeFilter>(f,
                                                    {QStringLiteral("size"), QStringLiteral("Size"),
                                                     KivPixelizeFilter::kMinSize, KivPixelizeFilter::kMaxSize,
                                                     KivPixelizeFilter::kDefaultSize, 0, kPixels, 1, {}, {}},
                                                    &KivPixelizeFilter::size, &KivPixelizeFilter::setSize),
                        numberOf<KivPixelizeFilter>(f,
                                                    {QStringLiteral("ratio"), QStringLiteral("Aspect Ratio"), -1, 1, 0,
                                                     0, kPercent, 100, {}, {}},
                                                    &KivPixelizeFilter::ratio, &KivPixelizeFilter::setRatio)};
        rows.edgeMode = edgeModeOf(f);
        rows.edgeModeAfter = 2;
    } else if (const auto f = std::dynamic_pointer_cast<KivStripesFilter>(filter)) {
        using F = KivStripesFilter;
        rows.numbers = {numberOf<F>(f, {QStringLiteral("thickness"), QStringLiteral("Thickness"), F::kMinLength,
                                        F::kMaxLength, F::kDefaultLength, 0, kPixels, 1, {}, {}},
                                    &F::thickness, &F::setThickness),
                        numberOf<F>(f, {QStringLiteral("spacing"), QStringLiteral("Spacing"), F::kMinLength,
                                        F::kMaxLength, F::kDefaultLength, 0, kPixels, 1, {}, {}},
                                    &F::spacing, &F::setSpacing),
                        numberOf<F>(f, {QStringLiteral("angle"), QStringLiteral("Angle"), -F::kMaxAngle, F::kMaxAngle,
                                        0, 0, kDegrees, kDegreesPerRadian, {}, {}},
                                    &F::angle, &F::setAngle),
                        percentOf<F>(f, QStringLiteral("stripeOpacity"), QStringLiteral("Opacity"), 1, 1,
                                     &F::stripeOpacity, &F::setStripeOpacity)};
        rows.colours = {colourOf(f, false)};
    } else if (const auto f = std::dynamic_pointer_cast<KivCheckerboardFilter>(filter)) {
        using F = KivCheckerboardFilter;
        rows.numbers = {numberOf<F>(f, {QStringLiteral("size"), QStringLiteral("Size"), F::kMinSize, F::kMaxSize,
                                        F::kDefaultSize, 0, kPixels, 1, {}, {}},
                                    &F::size, &F::setSize),
                        percentOf<F>(f, QStringLiteral("checkerboardOpacity"), QStringLiteral("Opacity"), 1, 1,
                                     &F::checkerboardOpacity, &F::setCheckerboardOpacity),
                        percentOf<F>(f, QStringLiteral("checkerboardOpacity2"), QStringLiteral("Opacity 2"), 1, 1,
                                     &F::checkerboardOpacity2, &F::setCheckerboardOpacity2)};
        rows.switches = {switchOf<F>(f, QStringLiteral("invert"), QStringLiteral("Invert"), &F::invert, &F::setInvert)};
        rows.colours = {colourOf(f, false), colourOf(f, true)};
    } else if (const auto f = std::dynamic_pointer_cast<KivVignetteFilter>(filter)) {
        using F = KivVignetteFilter;
        rows.numbers = {percentOf<F>(f, QStringLiteral("radius"), QStringLiteral("Radius"), F::kMaxRadius,
                                     F::kDefaultRadius, &F::radius, &F::setRadius),
                        percentOf<F>(f, QStringLiteral("hardness"), QStringLiteral("Hardness"), 1, F::kDefaultHardness,
                                     &F::hardness, &F::setHardness),
                        percentOf<F>(f, QStringLiteral("vignetteOpacity"), QStringLiteral("Opacity"), 1,
                                     F::kDefaultOpacity, &F::vignetteOpacity, &F::setVignetteOpacity)};
        addCenter(rows, f);
        rows.switches = {switchOf<F>(f, QStringLiteral("proportional"), QStringLiteral("proportional"), &F::proportional,
                                     &F::setProportional)};
        rows.switches.back().defaultOn = true;
        rows.colours = {colourOf(f, false)};
    } else if (const auto f = std::dynamic_pointer_cast<KivPolarCoordinatesFilter>(filter)) {
        const std::weak_ptr<KivPolarCoordinatesFilter> weak = f;
        rows.choices = {{QStringLiteral("coordinateChange"), QStringLiteral("Mode"),
                         {QStringLiteral("Rectangular To Polar"), QStringLiteral("Polar To Rectangular")}, 1,
                         [weak] { const auto p = weak.lock(); return p ? p->coordinateChange() : 1; },
                         [weak](int mode) { if (const auto p = weak.lock()) p->setCoordinateChange(mode); }}};
        rows.edgeMode = edgeModeOf(f);
    } else if (const auto f = std::dynamic_pointer_cast<KivOffsetFilter>(filter)) {
        rows.numbers = {numberOf<KivOffsetFilter>(f,
                                                  {QStringLiteral("offsetX"), QStringLiteral("Offset X"),
                                                   -double(f->maxOffsetX()), double(f->maxOffsetX()), 0, 0, kPixels, 1,
                                                   {}, {}},
                                                  &KivOffsetFilter::offsetX, &KivOffsetFilter::setOffsetX),
                        numberOf<KivOffsetFilter>(f,
                                                  {QStringLiteral("offsetY"), QStringLiteral("Offset Y"),
                                                   -double(f->maxOffsetY()), double(f->maxOffsetY()), 0, 0, kPixels, 1,
                                                   {}, {}},
                                                  &KivOffsetFilter::offsetY, &KivOffsetFilter::setOffsetY)};
        rows.edgeMode = edgeModeOf(f);
        rows.edgeMode->defaultValue = 3;
        rows.edgeModeAfter = 2;
    } else if (const auto f = std::dynamic_pointer_cast<KivPatternizeFilter>(filter)) {
        using F = KivPatternizeFilter;
        const CGRect source = f->defaultSourceRect();
        const auto pixels = [&f](const QString& key, const QString& title, double maximum, double defaultValue,
                                 double (F::*get)() const, void (F::*set)(double)) {
            return numberOf<F>(f, {key, title, 0, maximum, defaultValue, 0, kPixels, 1, {}, {}}, get, set);
        };
        const auto percent = [&f](const QString& key, const QString& title, double minimum, double maximum,
                                  double (F::*get)() const, void (F::*set)(double)) {
            return numberOf<F>(f, {key, title, minimum, maximum, 0, 0, kPercent, 100, {}, {}}, get, set);
        };
        rows.numbers = {
            pixels(QStringLiteral("sourceOriginX"), QStringLiteral("Origin X"), f->maxOriginX(), source.origin.x,
                   &F::sourceOriginX, &F::setSourceOriginX),
            pixels(QStringLiteral("sourceOriginY"), QStringLiteral("Origin Y"), f->maxOriginY(), source.origin.y,
                   &F::sourceOriginY, &F::setSourceOriginY),
            pixels(QStringLiteral("sourceSizeWidth"), QStringLiteral("Size Width"), F::kMaxSourceSize,
                   source.size.width, &F::sourceSizeWidth, &F::setSourceSizeWidth),
            pixels(QStringLiteral("sourceSizeHeight"), QStringLiteral("Size Height"), F::kMaxSourceSize,
                   source.size.height, &F::sourceSizeHeight, &F::setSourceSizeHeight),
            percent(QStringLiteral("spacingX"), QStringLiteral("Spacing X"), F::kMinSpacing, F::kMaxSpacing,
                    &F::spacingX, &F::setSpacingX),
            percent(QStringLiteral("spacingY"), QStringLiteral("Spacing Y"), F::kMinSpacing, F::kMaxSpacing,
                    &F::spacingY, &F::setSpacingY),
            percent(QStringLiteral("lineOffset"), QStringLiteral("Line Offset"), -F::kMaxLineOffset,
                    F::kMaxLineOffset, &F::lineOffset, &F::setLineOffset)};
        rows.switches = {switchOf<F>(f, QStringLiteral("topLeftAlign"), QStringLiteral("Align"), &F::topLeftAlign,
                                     &F::setTopLeftAlign)};
        rows.switches.back().defaultOn = true;
    } else if (const auto f = std::dynamic_pointer_cast<KivZoomBlurFilter>(filter)) {
        rows.numbers = {radiusOf(f)};
        rows.edgeMode = edgeModeOf(f);
        addCenter(rows, f);
    }
    return rows;
}
