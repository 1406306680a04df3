#pragma once

#include "engine/adjustments/KivFilterable.h"

#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <optional>

class KivCenteredDistortOperation;

// A distortion about a centre over an elliptical area (twirl, pinch): the area
// is sized from its basis, the bounds of the selection's content or, without a
// selection, the whole image, times "Scale" (10 % to 200 %); "proportional"
// keeps the basis's aspect, otherwise the area is a circle of the shorter
// side. The centre ("Center X", "Center Y", one decimal, on the image) starts
// at the basis's centre for every new filter; the filter's own value, the
// scale, "proportional" and the edge mode (Clamp by default) are remembered.
class KivCenteredDistortFilter : public KivFilterable {
public:
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 2.0;
    static constexpr double kDefaultScale = 1.0;

    std::shared_ptr<KivOperation2> filterOperation() const override;
    int applyPopup() const override { return 2; }
    void updateOperationsParameters() override;

    // The rectangle the area is sized from, read again at every call.
    CGRect basis() const;
    CGPoint center() const;
    // Rounded to a tenth of a pixel and kept on the image.
    void moveCenterToLocation(CGPoint location);
    void addHelpers() override { addCenterHelper(center()); }
    CGRect centerRange() const;
    bool proportional() const;
    void setProportional(bool proportional);
    double scale() const;
    void setScale(double scale);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void centerHelperMoved(CGPoint location) override { moveCenterToLocation(location); }
    void buildProperties() override;
    void propertiesBuilt() override;
    // The filter's own value, under its key and title, within its range, in
    // radians shown in degrees, a fraction shown in per cent or a count.
    struct Value {
        QString key;
        QString title;
        double minimum, maximum, defaultValue;
        KivUnit unit = KivUnitNone;
    };
    // The operation reads the centre, the value(s) and the basis's size under the names given.
    KivCenteredDistortFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                             std::shared_ptr<KivCenteredDistortOperation> operation, Value value, QString centerName,
                             QString widthName, QString heightName, std::optional<Value> second = std::nullopt);

    double value() const;
    void setValue(double value);
    double secondValue() const;
    void setSecondValue(double value);

private:
    std::weak_ptr<KivImage3> image_;
    std::shared_ptr<KivCenteredDistortOperation> operation_;
    Value range_;
    std::optional<Value> secondRange_;
    QString centerName_, widthName_, heightName_;
};
