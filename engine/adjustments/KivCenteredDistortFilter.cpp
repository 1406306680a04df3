/*
 * Drives distortions about a centre from properties and the current selection. A subclass supplies
 * the operation, one or two value descriptions and the parameter names its operation reads.
 * buildProperties turns the descriptions into properties, and propertiesBuilt then puts the centre
 * in the middle of the basis. updateOperationsParameters reads the properties and the basis afresh
 * and copies them to the operation, so a changed selection takes effect at the next update.
 */
#include "engine/adjustments/KivCenteredDistortFilter.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivCenteredDistortOperation.h"
#include "engine/graph/KivParameterKey.h"

namespace {
const QString kProportional = QStringLiteral("proportional");
const QString kScale = QStringLiteral("scale");
const QString kEdgeMode = QStringLiteral("edgeMode");
}  // namespace

// The image is copied to the base, not moved, because image_ is initialised from it afterwards.
// image_ is a weak reference, so this member does not keep the image alive, and basis and
// centerRange have to cope with its absence.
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
      heightName_(std::move(heightName)) {
    if (operation_) operation_->setName(QStringLiteral("Filter Node"));
}

std::shared_ptr<KivOperation2> KivCenteredDistortFilter::filterOperation() const { return operation_; }

void KivCenteredDistortFilter::buildProperties() {
    KivFilterable::buildProperties();
    // The unit decides which kind of property a value becomes. The second entry is null when the
    // subclass gave no second value, and is skipped.
    for (const Value* own : {&range_, secondRange_ ? &*secondRange_ : nullptr}) {
        if (!own) continue;
        // 0.017453292 is one degree in radians; the limits and the default are in radians too.
        if (own->unit == KivUnitDegree)
            addAngleProperty(own->key, own->title, own->minimum, own->maximum, own->defaultValue, 0.017453292f);
        else if (own->unit == KivUnitPercent)
            addPercentProperty(own->key, own->title, own->minimum, own->maximum, own->defaultValue);
        else
            addNumberProperty(own->key, own->title, own->minimum, own->maximum, own->defaultValue, 1);
    }
    addSwitchProperty(kProportional, QStringLiteral("proportional"), true);
    addPercentProperty(kScale, QStringLiteral("Scale"), kMinScale, kMaxScale, kDefaultScale);
    addEdgeModeProperty();
    // The default centre is the basis's middle, while the range is the whole image: a 200 × 100
    // selection at (100, 50) starts the centre at (200, 100), and it can still be moved off the
    // selection.
    addCenterProperties(centerRange(), CGPointMake(CGRectGetMidX(basis()), CGRectGetMidY(basis())));
}

void KivCenteredDistortFilter::propertiesBuilt() {
    // The centre starts at the basis's.
    startCenterAt(CGPointMake(CGRectGetMidX(basis()), CGRectGetMidY(basis())));
}

// Falls back in steps: the selection's content bounds, then the whole image if there is no
// selection or no selection object, then an empty rectangle once the image is gone.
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

CGPoint KivCenteredDistortFilter::center() const { return centerValue(); }

void KivCenteredDistortFilter::moveCenterToLocation(CGPoint location) { moveCenterValueTo(location); }

double KivCenteredDistortFilter::value() const { return floatValue(range_.key); }

void KivCenteredDistortFilter::setValue(double value) { setPropertyValue(value, range_.key); }

// A filter without a second value reads 0 here, and setSecondValue does nothing.
double KivCenteredDistortFilter::secondValue() const { return secondRange_ ? floatValue(secondRange_->key) : 0.0; }

void KivCenteredDistortFilter::setSecondValue(double value) {
    if (secondRange_) setPropertyValue(value, secondRange_->key);
}

bool KivCenteredDistortFilter::proportional() const { return boolValue(kProportional); }

void KivCenteredDistortFilter::setProportional(bool proportional) { setPropertyValue(proportional, kProportional); }

double KivCenteredDistortFilter::scale() const { return floatValue(kScale); }

void KivCenteredDistortFilter::setScale(double scale) { setPropertyValue(scale, kScale); }

int KivCenteredDistortFilter::edgeMode() const { return intValue(kEdgeMode); }

void KivCenteredDistortFilter::setEdgeMode(int edgeMode) { setPropertyValue(edgeMode, kEdgeMode); }

void KivCenteredDistortFilter::updateOperationsParameters() {
    // The constructor accepts a null operation as well; the properties then work with nothing to
    // update.
    if (!operation_) return;
    // The basis is read once so that the width and height passed below come from the same
    // selection state.
    const CGRect b = basis();
    operation_->setParameter(edgeMode(), KivParameterKey::edgeMode);
    // A value's key serves both as property key and as operation parameter, so a subclass must
    // choose the name its operation reads.
    operation_->setParameter(value(), range_.key);
    if (secondRange_) operation_->setParameter(secondValue(), secondRange_->key);
    operation_->setParameter(proportional(), kProportional);
    operation_->setParameter(scale(), kScale);
    operation_->setParameter(center(), centerName_);
    // The size goes over without the scale, which is a parameter of its own: a 200 × 100 basis at
    // 50 % is passed as 200, 100 and 0.5.
    operation_->setParameter(b.size.width, widthName_);
    operation_->setParameter(b.size.height, heightName_);
}
