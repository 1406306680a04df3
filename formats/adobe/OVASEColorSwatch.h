#pragma once

#include "formats/adobe/OVColorSwatch.h"

// A colour of an ASE file: a four-character model ("RGB ", "CMYK", "Gray",
// others kept as read), 32-bit float values ("valueType" "Float32"), the
// colour type and the name of the group it lies in (null outside a group).
class OVASEColorSwatch : public OVColorSwatch {
public:
    explicit OVASEColorSwatch(QString colorModel) : colorModel_(std::move(colorModel)) {}

    QString groupName;
    int colorType = 0;

    const QString& colorModel() const { return colorModel_; }
    QVariantMap toDictionary() const override;
    // Four components for "CMYK", three for "RGB ", the first as "z" for
    // "Gray", none for any other model.
    QVariantMap coordinatesDictionary() const;

private:
    QString colorModel_;
};
