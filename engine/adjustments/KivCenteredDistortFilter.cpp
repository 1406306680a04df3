#include "engine/adjustments/KivCenteredDistortFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivCenteredDistortOperation.h"
#include "engine/graph/KivParameterKey.h"

namespace {
const QString kProportional = QStringLiteral("proportional");
const QString kScale = QStringLiteral("scale");
const QString kEdgeMode = QStringLiteral("edgeMode");
}  // namespace

KivCenteredDistortFilter::KivCenteredDistortFilter(std::shared_ptr<KivImage3> image,
                                                   std::shared_ptr<KivLoadContentMerger> layer,
                                                   std::shared_ptr<KivCenteredDistortOperation> operation, Value value,
                                                   QString centerName, QString widthName, QString heightName,
                                                   std::optional<Value> second)
    : KivFilterable(image, std::move(layer)),
      image_(image),
      operation_(std::move(operation)),
      range_(std::move(value)),
      secondRange_(std::move(second)),
      centerName_(std::move(centerName)),
      widthName_(std::move(widthName)),
      heightName_(std::move(heightName)),
      value_(range_.defaultValue),
      secondValue_(secondRange_ ? secondRange_->defaultValue : 0) {
    if (operation_) operation_->setName(QStringLiteral("Filter Node"));
    const CGRect b = basis();
    center_ = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
}

std::shared_ptr<KivOperation2> KivCenteredDistortFilter::filterOperation() const { return operation_; }

CGRect KivCenteredDistortFilter::basis() const {
    const auto image = image_.lock();
    if (!image) return CGRectZero;
    if (image->hasSelection())
        if (const auto selection = image->selectable()) return selection->contentBoundsInDocumentSpace();
    return CGRectMake(0, 0, image->size().width, image->size().height);
}

CGRect KivCenteredDistortFilter::centerRange() const {
    const auto image = image_.lock();
    return image ? CGRectMake(0, 0, image->size().width, image->size().height) : CGRectZero;
}

void KivCenteredDistortFilter::moveCenterToLocation(CGPoint location) {
    const CGRect r = centerRange();
    center_ = CGPointMake(KivFilterValues::clamped(location.x, 0, r.size.width, center_.x, 1),
                          KivFilterValues::clamped(location.y, 0, r.size.height, center_.y, 1));
    placeCenterHelper(center_);
    refresh();
}

void KivCenteredDistortFilter::setValue(double value) {
    value_ = KivFilterValues::clamped(value, range_.minimum, range_.maximum, range_.defaultValue);
    refresh();
}

void KivCenteredDistortFilter::setSecondValue(double value) {
    if (!secondRange_) return;
    secondValue_ = KivFilterValues::clamped(value, secondRange_->minimum, secondRange_->maximum,
                                            secondRange_->defaultValue);
    refresh();
}

void KivCenteredDistortFilter::setProportional(bool proportional) {
    proportional_ = proportional;
    refresh();
}

void KivCenteredDistortFilter::setScale(double scale) {
    scale_ = KivFilterValues::clamped(scale, kMinScale, kMaxScale, kDefaultScale);
    refresh();
}

void KivCenteredDistortFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivCenteredDistortFilter::updateOperationsParameters() {
    if (!operation_) return;
    const CGRect b = basis();
    operation_->setParameter(edgeMode_, KivParameterKey::edgeMode);
    operation_->setParameter(value_, range_.key);
    if (secondRange_) operation_->setParameter(secondValue_, secondRange_->key);
    operation_->setParameter(proportional_, kProportional);
    operation_->setParameter(scale_, kScale);
    operation_->setParameter(center_, centerName_);
    operation_->setParameter(b.size.width, widthName_);
    operation_->setParameter(b.size.height, heightName_);
}

QVariantMap KivCenteredDistortFilter::settings() const {
    QVariantMap kept{{range_.key, value_}, {kProportional, proportional_}, {kScale, scale_}, {kEdgeMode, edgeMode_}};
    if (secondRange_) kept.insert(secondRange_->key, secondValue_);
    return kept;
}

void KivCenteredDistortFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, range_.key, [this](double v) { setValue(v); });
    if (secondRange_)
        KivFilterValues::restore(settings, secondRange_->key, [this](double v) { setSecondValue(v); });
    KivFilterValues::restore(settings, kProportional, [this](double v) { setProportional(v != 0); });
    KivFilterValues::restore(settings, kScale, [this](double v) { setScale(v); });
    KivFilterValues::restore(settings, kEdgeMode, [this](double v) { setEdgeMode(int(v)); });
}
