#pragma once

#include "engine/storage/OVLayerBuilderProtocol.h"
#include "formats/psd/OVRLEOptimizedDocument.h"
#include "platform/Error.h"

#include <QString>

#include <memory>

class OVPSDOutputStream;
class QIODevice;

// Writes a document made by the document builder as a layered PSD file:
// header, empty colour mode data, the resolution, layer state and selected
// layer resources, the layer and mask information, and the merged image
// (from `layerGenerator`, else the document's own planes; none without both).
// With transparency the merged image's colour is stored over white, as
// readers of the format expect and take away again.
// The first failure is reported; a file is written under a temporary name and
// put in place only once it is complete.
class OVPhotoshopDocumentWriter {
public:
    explicit OVPhotoshopDocumentWriter(const OVRLEOptimizedDocument& document) : document_(document) {}

    // The merged image's pixel source (RGBA, the document's size), or none.
    std::shared_ptr<OVLayerBuilderProtocol> layerGenerator;

    [[nodiscard]] bool writeDocumentToFileAtPath(const QString& path, Error* error);
    [[nodiscard]] bool writeDocumentToDevice(QIODevice& device, Error* error);

private:
    void writeHeader(OVPSDOutputStream& stream) const;
    void writeImageResourceSection(OVPSDOutputStream& stream) const;
    void writeLayerAndMaskInformation(OVPSDOutputStream& stream) const;
    void writeImageDataSection(OVPSDOutputStream& stream) const;
    // Colour planes (the first three of RGBA planes) blended onto white by the fourth.
    static void matteWithWhite(QByteArray& planes, uint64_t pixels);

    const OVRLEOptimizedDocument& document_;
};
