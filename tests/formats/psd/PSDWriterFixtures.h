#pragma once

#include "formats/psd/OVPhotoshopDocumentBuilder.h"
#include "formats/psd/OVPhotoshopDocumentReader.h"
#include "platform/CGRect.h"
#include "tests/formats/psd/PlanarSource.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Documents for the writer's tests, and what a reader must find in their files.
namespace psdtest {

// An RGBA document of that size with transparency, 72 pixels per inch.
OVPhotoshopDocumentBuilder documentBuilder(uint32_t width, uint32_t height);
// A visible layer at 0, 0, 0, 0 without pixels, with the export blend table.
std::shared_ptr<OVLayerBuilder> emptyLayer(const QString& name);
// A layer at the origin of one colour given as explicit channel bytes.
std::shared_ptr<OVLayerBuilder> flatLayer(const QString& name, int width, int height, std::vector<uint8_t> rgba);
// RGBA planes with runs, gradients and noise (the seed varies them), and sources and layers of them.
std::vector<QByteArray> paintedPlanes(int width, int height, int seed);
std::shared_ptr<PlanarSource> paintedSource(int width, int height, int seed);
std::shared_ptr<OVLayerBuilder> paintedLayer(const QString& name, int width, int height, int seed);

struct ExpectedMask {
    CGRect bounds;
    bool enabled = true;
    QByteArray pixels;
};

// One record as a reader gives it, in file order.
struct ExpectedRecord {
    QString name;
    uint32_t type = 0;
    uint8_t opacity = 255;
    bool visible = true;
    QString blendKey;
    uint32_t identifier = 0;
    int32_t protection = 0;
    CGRect bounds;
    std::optional<ExpectedMask> mask;
    QByteArray rgba;  // interleaved; empty without pixels
};

struct ExportCase {
    OVPhotoshopDocumentBuilder builder;
    std::shared_ptr<PlanarSource> merged;
    std::vector<ExpectedRecord> records;  // file order
};

// Layers with offsets, opacity, hidden, blend modes, a mask (disabled), an
// open group holding a closed one, an empty layer; 24 × 20, 150 pixels per inch.
ExportCase treeCase();
// One painted layer per entry of the export blend table.
ExportCase blendCase();

// A file read by our reader with what it handed on, by temporary name.
struct ReadBack {
    std::shared_ptr<OVPhotoshopDocument> document;
    QHash<QString, QByteArray> handed;
};
ReadBack readBack(OVPhotoshopDocumentReader& reader);

}  // namespace psdtest
