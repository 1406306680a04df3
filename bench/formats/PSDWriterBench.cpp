// Writing a 4000 × 3000 document of 20 painted layers as a PSD file (the
// builders' row tables, the records and every channel packed and written),
// against PackBits encoding of the same planes plus writing them: the
// writer's cost beyond packing (the row tables computed ahead, the channel
// extraction per fetch, the records).
#include "bench/BenchReference.h"
#include "formats/psd/OVBlendingModeEnumMap.h"
#include "formats/psd/OVHorizontalLineRLEEncoder.h"
#include "formats/psd/OVPhotoshopDocumentBuilder.h"
#include "formats/psd/OVPhotoshopDocumentWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

constexpr uint32_t kPSDWriterWidth = 4000;
constexpr uint32_t kPSDWriterHeight = 3000;
constexpr int kPSDWriterLayers = 20;
constexpr int kDistinct = 5;  // painted plane sets, shared by the layers in turn to keep memory down

// RGBA planes held in memory, as a RAM storage gives them.
class PlaneSource : public OVLayerBuilderProtocol {
public:
    explicit PlaneSource(std::vector<QByteArray> planes) : planes_(std::move(planes)) {}
    QByteArray separatedChannelsData() override {
        QByteArray all;
        for (const QByteArray& plane : planes_) all += plane;
        return all;
    }
    QByteArray dataForChannel(uint64_t channel) override {
        // A copy, as a storage extracts a plane from its interleaved pixels.
        return channel < planes_.size() ? QByteArray(planes_[channel].constData(), planes_[channel].size()) : QByteArray();
    }
    uint32_t calculateRowLengths(uint16_t* rowLengths, int32_t channel) override {
        return OVHorizontalLineRLEEncoder::calculateRowLengths(reinterpret_cast<uint8_t*>(rowLengths),
                                                               dataForChannel(uint64_t(channel)), kPSDWriterHeight,
                                                               kPSDWriterWidth);
    }
    const std::vector<QByteArray>& planes() const { return planes_; }

private:
    std::vector<QByteArray> planes_;
};

// Strokes over a clear layer: runs of one colour, soft gradients and clear areas.
std::vector<QByteArray> paintedPlanes(int seed) {
    std::vector<QByteArray> planes(4, QByteArray(qsizetype(kPSDWriterWidth) * kPSDWriterHeight, '\0'));
    for (uint32_t y = 0; y < kPSDWriterHeight; ++y) {
        for (uint32_t x = 0; x < kPSDWriterWidth; ++x) {
            const qsizetype i = qsizetype(y) * kPSDWriterWidth + x;
            const bool stroke = ((x + 3 * y + uint32_t(seed) * 97) / 211) % 3 == 0;
            planes[0][i] = char(stroke ? (x / 5 + uint32_t(seed) * 13) & 0xff : 0);
            planes[1][i] = char(stroke ? (y / 3) & 0xff : 0);
            planes[2][i] = char(stroke ? 180 + seed : 0);
            planes[3][i] = char(stroke ? 255 : (x % 211 < 4 ? 128 : 0));
        }
    }
    return planes;
}

struct PSDWriterFixture {
    QTemporaryDir folder;
    std::vector<std::shared_ptr<PlaneSource>> sources;
    std::shared_ptr<PlaneSource> merged;

    PSDWriterFixture() {
        for (int i = 0; i < kDistinct; ++i) sources.push_back(std::make_shared<PlaneSource>(paintedPlanes(i)));
        merged = std::make_shared<PlaneSource>(paintedPlanes(kDistinct));
    }
    QString path(const char* name) const { return QDir(folder.path()).filePath(QString::fromLatin1(name)); }
};

void BM_PSDWriteLayers(benchmark::State& state) {
    static PSDWriterFixture fixture;
    const QString target = fixture.path("Layers.psd");
    const QString referenceTarget = fixture.path("Planes.bin");
    measureAgainstReference(
        state,
        [&] {
            OVPhotoshopDocumentBuilder builder;
            builder.width = kPSDWriterWidth;
            builder.height = kPSDWriterHeight;
            for (int i = 0; i < kPSDWriterLayers; ++i) {
                auto layer = std::make_shared<OVLayerBuilder>(OVBlendingModeEnumMap::layerBlendingModeEnumMap());
                layer->name = QStringLiteral("Layer %1").arg(i);
                layer->right = int32_t(kPSDWriterWidth);
                layer->bottom = int32_t(kPSDWriterHeight);
                layer->layerGenerator = fixture.sources[std::size_t(i % kDistinct)];
                builder.layerBuilders.push_back(layer);
            }
            const OVRLEOptimizedDocument document = builder.createDocument();
            OVPhotoshopDocumentWriter writer(document);
            writer.layerGenerator = fixture.merged;
            Error error;
            if (!writer.writeDocumentToFileAtPath(target, &error)) state.SkipWithError("the PSD file was not written");
        },
        [&] {
            QFile out(referenceTarget);
            if (!out.open(QIODevice::WriteOnly)) return;
            QByteArray packed;
            auto pack = [&](const QByteArray& plane) {
                packed.clear();
                const auto* bytes = reinterpret_cast<const uint8_t*>(plane.constData());
                for (uint32_t y = 0; y < kPSDWriterHeight; ++y)
                    OVHorizontalLineRLEEncoder::compressRow(bytes + std::size_t(y) * kPSDWriterWidth,
                                                            uint16_t(kPSDWriterWidth), packed);
                out.write(packed);
            };
            for (int i = 0; i < kPSDWriterLayers; ++i)
                for (const QByteArray& plane : fixture.sources[std::size_t(i % kDistinct)]->planes()) pack(plane);
            for (const QByteArray& plane : fixture.merged->planes()) pack(plane);
        });
}
BENCHMARK(BM_PSDWriteLayers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
