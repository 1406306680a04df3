#pragma once

#include "formats/adobe/OVColorBookMappingProtocol.h"
#include "formats/adobe/OVColorStop.h"
#include "formats/adobe/OVGradientParsingProtocol.h"
#include "formats/adobe/OVTransparencyStop.h"

#include <QHash>
#include <QIODevice>
#include <QList>

#include <memory>
#include <optional>

class OVGradientV5Noise;
class OVGradientV5Solid;

// Reads the body of a version 5 GRD file from the reader's stream: one action
// descriptor whose "GrdL" list holds the gradients, solid ("CstS") or noise
// ("ClNs"), by their four-character keys. A colour stop whose colour cannot be
// told (an unknown colour class, a book colour that no colour book gives) is
// left out, as is a gradient of an unknown form; a missing value reads as 0.
class OVGradientVersion5Parser : public OVGradientParsingProtocol {
public:
    explicit OVGradientVersion5Parser(std::shared_ptr<QIODevice> inputStream);

    void setColorBookAdapter(std::shared_ptr<OVColorBookMappingProtocol> adapter) {
        colorBookAdapter_ = std::move(adapter);
    }
    std::optional<QVariantList> gradients() override;
    // The colour model of each colour descriptor class: "RGBC" 0, "HSBC" and
    // "HSBl" 1, "CMYC" 2, "LbCl" 7, "Grsc" 8.
    static const QHash<QString, uint16_t>& colorClassIdToColorModelMap();

private:
    QVariantList parseGradients();
    OVGradientV5Solid createSolidGradientFromDescriptor(const QVariantMap& gradient);
    OVGradientV5Noise createNoiseGradientFromDescriptor(const QVariantMap& gradient);
    QList<OVColorStop> readColorStopsFromDescriptor(const QVariantMap& gradient);
    // Gives the stop the colour of its "Clr " descriptor; false when none can be had.
    bool setColorValues(OVColorStop& stop, const QVariantMap& colour);
    bool setColorValuesFromColorBook(OVColorStop& stop, const QVariantMap& colour);
    static QList<OVTransparencyStop> readTransparencyStopsFromDescriptor(const QVariantMap& gradient);

    std::shared_ptr<QIODevice> inputStream_;
    std::shared_ptr<OVColorBookMappingProtocol> colorBookAdapter_;
    bool parsed_ = false;
    QVariantList gradients_;
};
