#include "app/panels/dock/MVFilterValueRows.h"

#include "engine/adjustments/KivBoxBlurFilter.h"
#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/adjustments/KivMotionBlurFilter.h"
#include "engine/adjustments/KivRadialBlurFilter.h"
#include "engine/adjustments/KivSurfaceBlurFilter.h"
#include "engine/adjustments/KivZoomBlurFilter.h"

namespace {

const QString kPixels = QStringLiteral(" px");
const QString kDegrees = QStringLiteral("°");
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
    } else if (const auto f = std::dynamic_pointer_cast<KivZoomBlurFilter>(filter)) {
        rows.numbers = {radiusOf(f)};
        rows.edgeMode = edgeModeOf(f);
        addCenter(rows, f);
    }
    return rows;
}
