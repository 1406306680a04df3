#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivPolarCoordinatesOperation;
class KivStorage2;

// "Polar Coordinates...": maps the layer's rectangle, or the part of it within
// the selection's bounds, from rectangular to polar coordinates ("Mode" 1,
// "Rectangular To Polar") or back (2, "Polar To Rectangular"); the edge mode
// (Clamp by default) says what lies beyond the rectangle. The operation reads
// one RAM copy of that rectangle, kept while the filter is edited, so the
// preview and both ways of applying give the same picture.
class KivPolarCoordinatesFilter : public KivFilterable {
public:
    KivPolarCoordinatesFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);
    ~KivPolarCoordinatesFilter() override;

    QString name() const override { return QStringLiteral("Polar Coordinates..."); }
    QString controllerName() const override { return QStringLiteral("MVPolarCoordinatesFilterController"); }
    int applyPopup() const override { return 1; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    bool operationWritesInRAM() const override { return true; }
    CGRect plainBufferRect() const override;
    void updateOperationsParameters() override;

    int coordinateChange() const;
    void setCoordinateChange(int mode);
    int edgeMode() const;
    void setEdgeMode(int edgeMode);

protected:
    void buildProperties() override;

private:
    std::weak_ptr<KivImage3> image_;
    std::shared_ptr<KivPolarCoordinatesOperation> operation_;
    std::shared_ptr<KivStorage2> plainSource_;
};
