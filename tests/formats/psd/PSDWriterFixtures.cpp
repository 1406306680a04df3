/*
 * Builds layered documents for the writer together with the records a reader should find in the
 * resulting files. Pixels come from a generator that depends only on size and seed, so the
 * expected bytes can be computed again instead of being taken from the writer. The builders list
 * layers top first while the records are in file order, bottom first, and both sides have to be
 * changed together. readBack then gathers a reader's document and the pixels it hands to its
 * callback.
 */
#include "tests/formats/psd/PSDWriterFixtures.h"

#include "formats/psd/OVBlendingModeEnumMap.h"

#include <algorithm>

namespace psdtest {

namespace {

// The first plane sets the length, so the others must be at least as long. Planes "ab" and "cd"
// give "acbd"; no planes give an empty result.
QByteArray interleave(const std::vector<QByteArray>& planes) {
    QByteArray out;
    const qsizetype n = planes.empty() ? 0 : planes[0].size();
    for (qsizetype i = 0; i < n; ++i)
        for (const QByteArray& plane : planes) out.append(plane[i]);
    return out;
}

// The blend key is passed in because the builder holds only a number for it. The mask is not
// copied and has to be added by the caller.
ExpectedRecord expectedFor(const OVLayerBuilder& b, uint32_t type, const QString& key, const QByteArray& rgba) {
    ExpectedRecord r;
    r.name = b.name;
    r.type = type;
    r.opacity = b.opacity;
    r.visible = b.isVisible;
    r.blendKey = key;
    r.identifier = b.identifier;
    r.protection = b.protectionSettings();
    // Edges become origin and size: 5, 3, 15, 11 turns into a 10 × 8 rectangle at 5, 3.
    // Subtracting as double avoids integer overflow for extreme edges.
    r.bounds = CGRectMake(b.left, b.top, double(b.right) - b.left, double(b.bottom) - b.top);
    r.rgba = rgba;
    return r;
}

}  // namespace

OVPhotoshopDocumentBuilder documentBuilder(uint32_t width, uint32_t height) {
    OVPhotoshopDocumentBuilder builder;
    builder.width = width;
    builder.height = height;
    builder.resolution = 72;
    return builder;
}

std::shared_ptr<OVLayerBuilder> emptyLayer(const QString& name) {
    auto layer = std::make_shared<OVLayerBuilder>(OVBlendingModeEnumMap::layerBlendingModeEnumMap());
    layer->name = name;
    return layer;
}

std::shared_ptr<OVLayerBuilder> flatLayer(const QString& name, int width, int height, std::vector<uint8_t> rgba) {
    auto layer = emptyLayer(name);
    layer->right = width;
    layer->bottom = height;
    QList<QByteArray> colours;
    // Needs four entries in rgba, red, green, blue and alpha; the vector's length is not checked.
    for (int c = 0; c < 3; ++c) colours.append(QByteArray(width * height, char(rgba[size_t(c)])));
    layer->setColorChannels(colours, QByteArray(width * height, char(rgba[3])));
    return layer;
}

std::vector<QByteArray> paintedPlanes(int width, int height, int seed) {
    std::vector<QByteArray> planes(4, QByteArray(width * height, '\0'));
    // This is the state of an xorshift generator, which would stay at zero forever if it started
    // there; the small seeds used here keep it away from that.
    uint32_t noise = 2463534242u + uint32_t(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Advances for every pixel, even where the noise is not used, so the sequence depends
            // on the position alone.
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int i = y * width + x;
            planes[0][i] = char(x < width / 2 ? 200 : noise & 0xff);       // a run, then noise
            // The lower bound of 1 avoids dividing by zero for a single column. With width 3 the
            // columns are 0, 127 and 255.
            planes[1][i] = char((x * 255) / std::max(1, width - 1));       // a gradient
            planes[2][i] = char((seed * 37 + y * 11) & 0xff);              // flat rows
            // The first row is fully transparent. Below it every third pixel gets 90: with seed 1
            // and y = 1, x = 0 gives 2 and so 255, while x = 1 gives 3 and so 90.
            planes[3][i] = char(y == 0 ? 0 : (x + y + seed) % 3 ? 255 : 90);  // holes in the cover
        }
    }
    return planes;
}

std::shared_ptr<PlanarSource> paintedSource(int width, int height, int seed) {
    return std::make_shared<PlanarSource>(width, height, paintedPlanes(width, height, seed));
}

std::shared_ptr<OVLayerBuilder> paintedLayer(const QString& name, int width, int height, int seed) {
    auto layer = emptyLayer(name);
    layer->right = width;
    layer->bottom = height;
    layer->layerGenerator = paintedSource(width, height, seed);
    return layer;
}

ExportCase treeCase() {
    ExportCase c;
    c.builder = documentBuilder(24, 20);
    c.builder.resolution = 150;
    c.merged = paintedSource(24, 20, 99);
    const QString divider = QStringLiteral("</Layer set>");

    auto top = emptyLayer(QString::fromUtf8("top layer \xc3\xa9"));
    top->left = 5;
    top->top = 3;
    top->right = 15;
    top->bottom = 11;
    // Kept in a variable because the expected record below interleaves the same planes.
    const auto topPixels = paintedPlanes(10, 8, 1);
    top->layerGenerator = std::make_shared<PlanarSource>(10, 8, topPixels);
    top->opacity = 128;
    // Has to agree with the key "mul " expected for this layer below, as 9 does with "scrn" for
    // the hidden one.
    top->blendingMode = 4;
    top->selected = true;
    top->isPositionLocked = true;
    top->identifier = 11;
    auto mask = std::make_shared<OVMaskBuilder>();
    mask->left = 4;
    mask->top = 2;
    mask->right = 16;
    mask->bottom = 12;
    mask->enabled = false;
    // Only the first plane serves as mask. Its 12 × 10 pixels reach one pixel beyond the layer on
    // each side, so mask and layer rectangles cannot be confused.
    const QByteArray maskPixels = paintedPlanes(12, 10, 5)[0];
    mask->layerGenerator = std::make_shared<PlanarSource>(12, 10, std::vector<QByteArray>{maskPixels});
    top->maskBuilder = mask;

    auto group = emptyLayer(QStringLiteral("group"));
    group->opacity = 200;
    group->identifier = 12;
    auto hidden = paintedLayer(QStringLiteral("hidden"), 6, 5, 2);
    hidden->isVisible = false;
    hidden->blendingMode = 9;
    hidden->identifier = 13;
    auto closed = emptyLayer(QStringLiteral("closed"));
    closed->identifier = 14;
    auto flat = flatLayer(QStringLiteral("flat"), 4, 4, {10, 20, 30, 255});
    flat->identifier = 15;
    auto innerEnd = emptyLayer(divider);
    innerEnd->identifier = 16;
    auto outerEnd = emptyLayer(divider);
    outerEnd->identifier = 17;
    // The end record goes last among the children. The flag makes the group closed, which is
    // expected as type 2, while false below is expected as type 1.
    closed->setLayerBuilders({flat, innerEnd}, true);
    group->setLayerBuilders({hidden, closed, outerEnd}, false);
    auto empty = emptyLayer(QStringLiteral("empty"));
    empty->identifier = 18;
    c.builder.layerBuilders = {top, group, empty};

    const QString norm = QStringLiteral("norm");
    // This is the builder tree flattened and reversed. The two end records follow each other
    // because the closed group is the last child before the outer end.
    c.records.push_back(expectedFor(*empty, 0, norm, {}));
    c.records.push_back(expectedFor(*outerEnd, 3, norm, {}));
    c.records.push_back(expectedFor(*innerEnd, 3, norm, {}));
    c.records.push_back(expectedFor(*flat, 0, norm, interleave({QByteArray(16, 10), QByteArray(16, 20), QByteArray(16, 30),
                                                                 QByteArray(16, char(255))})));
    c.records.push_back(expectedFor(*closed, 2, norm, {}));
    c.records.push_back(expectedFor(*hidden, 0, QStringLiteral("scrn"), interleave(paintedPlanes(6, 5, 2))));
    c.records.push_back(expectedFor(*group, 1, norm, {}));
    ExpectedRecord topRecord = expectedFor(*top, 0, QStringLiteral("mul "), interleave(topPixels));
    topRecord.mask = ExpectedMask{CGRectMake(4, 2, 12, 10), false, maskPixels};
    c.records.push_back(topRecord);
    return c;
}

ExportCase blendCase() {
    ExportCase c;
    c.builder = documentBuilder(3, 3);
    c.merged = paintedSource(3, 3, 7);
    const QHash<QString, int>& table = OVBlendingModeEnumMap::layerBlendingModeEnumMap();
    QList<QString> keys = table.keys();
    // A QHash has no stable key order, so sorting by value is what ties each mode to the same seed
    // and identifier in every run.
    std::sort(keys.begin(), keys.end(), [&table](const QString& a, const QString& b) { return table[a] < table[b]; });
    int seed = 0;
    for (const QString& key : keys) {
        // The seed is raised before use, so the first layer has seed and identifier 1, and the
        // expected pixels below must use the same raised value.
        auto layer = paintedLayer(key, 3, 3, ++seed);
        layer->blendingMode = table[key];
        layer->identifier = uint32_t(seed);
        c.builder.layerBuilders.push_back(layer);
        // Inserting at the front reverses the builders' order into file order.
        c.records.insert(c.records.begin(), expectedFor(*layer, 0, key, interleave(paintedPlanes(3, 3, seed))));
    }
    return c;
}

ReadBack readBack(OVPhotoshopDocumentReader& reader) {
    ReadBack read;
    reader.setTempDataBlock([&read](const QVariantMap& dictionary, const QByteArray& data) {
        read.handed.insert(dictionary.value(QStringLiteral("tempName")).toString(), data);
    });
    read.document = reader.document();
    return read;
}

}  // namespace psdtest
