// Opening a 4000 × 3000 PSD file of 20 PackBits layers, against plain PackBits
// decoding of the same channel bytes: the reader's cost beyond unpacking (the
// record parsing, the bounds checks and the interleaving of the channels).
#include "bench/BenchReference.h"
#include "bench/formats/PackedRows.h"
#include "engine/storage/KivStorageManager.h"
#include "formats/psd/OVPhotoshopDocumentReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

using benchformats::put16;
using benchformats::put32;

constexpr uint32_t kPSDReaderWidth = 4000;
constexpr uint32_t kPSDReaderHeight = 3000;
constexpr int kPSDReaderLayers = 20;
constexpr int kChannels = 4;  // −1, 0, 1, 2

// One channel's bytes after its compression word: the row table, then the packed rows.
QByteArray packedChannel(int layer, int channel) {
    QByteArray plane(qsizetype(kPSDReaderWidth) * kPSDReaderHeight, '\0');
    // The channel index sets the length of the horizontal runs, from 3 equal pixels for index 0 to
    // 6 for index 3, so the channels pack differently. For layer 2, channel 1, x = 10, y = 14 the
    // value is 10 / 4 + 14 / 7 + 22 = 26.
    for (uint32_t y = 0; y < kPSDReaderHeight; ++y)
        for (uint32_t x = 0; x < kPSDReaderWidth; ++x)
            plane[qsizetype(y) * kPSDReaderWidth + x] = char(((x / (3 + channel)) + y / 7 + layer * 11) & 0xff);
    return benchformats::packedRows(plane, kPSDReaderHeight, kPSDReaderWidth);
}

struct PSDReaderFixture {
    QTemporaryDir folder;
    QString path;
    std::vector<QByteArray> channels;  // every layer's channels in file order

    PSDReaderFixture() {
        for (int layer = 0; layer < kPSDReaderLayers; ++layer)
            for (int channel = 0; channel < kChannels; ++channel) channels.push_back(packedChannel(layer, channel));
        // Records and channel data grow in separate buffers because the format puts the records of
        // all layers before the first channel's data. Both loops must go through the channels in
        // the same order, since only the lengths in the records tell where each channel's data
        // begins.
        QByteArray records;
        QByteArray data;
        for (int layer = 0; layer < kPSDReaderLayers; ++layer) {
            put32(records, 0);
            put32(records, 0);
            put32(records, kPSDReaderHeight);
            put32(records, kPSDReaderWidth);
            put16(records, kChannels);
            for (int channel = 0; channel < kChannels; ++channel) {
                // Index 0 becomes ID −1, the transparency, stored as 0xFFFF; 1 to 3 become the
                // colour channels 0 to 2.
                put16(records, uint16_t(int16_t(channel - 1)));
                // The extra 2 bytes are the compression word, which is written with the data and
                // is not part of the packed channel.
                put32(records, uint32_t(channels[std::size_t(layer * kChannels + channel)].size() + 2));
            }
            records += "8BIMnorm";
            records.append(char(255)).append(char(0)).append(char(0)).append(char(0));
            // The 12 bytes that follow are two empty blocks' length fields of 4 bytes each and the
            // name, a length byte plus three characters. A name of another length would need
            // padding to a multiple of four and a new total here.
            put32(records, 12);
            put32(records, 0);
            put32(records, 0);
            records.append(char(3)).append("L00", 3);
            for (int channel = 0; channel < kChannels; ++channel) {
                put16(data, 1);
                data += channels[std::size_t(layer * kChannels + channel)];
            }
        }
        QByteArray info;
        // A negative count, here 0xFFEC for −20, still means 20 layers; the sign says that the
        // merged image's transparency is in the first alpha channel.
        put16(info, uint16_t(int16_t(-kPSDReaderLayers)));
        info += records + data;
        QByteArray file("8BPS");
        put16(file, 1);
        file.append(6, '\0');
        put16(file, 3);
        put32(file, kPSDReaderHeight);
        put32(file, kPSDReaderWidth);
        put16(file, 8);
        put16(file, 3);
        put32(file, 0);
        put32(file, 0);
        // The outer length covers the inner length field, the layer info and the empty global
        // mask's length field, hence info plus 4 + 4.
        put32(file, uint32_t(info.size() + 8));
        put32(file, uint32_t(info.size()));
        file += info;
        put32(file, 0);
        put16(file, 0);  // raw merged image
        file.append(qsizetype(kPSDReaderWidth) * kPSDReaderHeight * 3, '\0');
        path = QDir(folder.path()).filePath(QStringLiteral("Layers.psd"));
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) out.write(file);
    }
};

// Plain PackBits, the reference: every row into its place of a reused plane.
void packBitsChannel(const QByteArray& channel, std::vector<uint8_t>& plane) {
    const auto* table = reinterpret_cast<const uint8_t*>(channel.constData());
    // Moves on through all rows without being reset, as they lie back to back behind the table.
    // Nothing here checks bounds, which leaves that cost on the reader's side of the comparison;
    // the plane must hold width × height bytes and each row must unpack to at most 4000.
    const uint8_t* in = table + 2 * kPSDReaderHeight;
    for (uint32_t y = 0; y < kPSDReaderHeight; ++y) {
        const uint32_t count = (uint32_t(table[2 * y]) << 8) | table[2 * y + 1];
        const uint8_t* end = in + count;
        uint8_t* out = plane.data() + std::size_t(y) * kPSDReaderWidth;
        while (in < end) {
            const auto header = int8_t(*in++);
            // The signed header picks the case: 4 copies the next 5 bytes, −2 repeats the next
            // byte 3 times, and −128 does nothing and takes no data byte.
            if (header >= 0) {
                std::memcpy(out, in, std::size_t(header) + 1);
                out += header + 1;
                in += header + 1;
            } else if (header != -128) {
                std::memset(out, *in++, std::size_t(1 - header));
                out += 1 - header;
            }
        }
    }
}

void BM_PSDOpenLayers(benchmark::State& state) {
    static PSDReaderFixture fixture;
    KivStorageManager::sharedInstance().setMaxImageSize(30000);
    KivStorageManager::sharedInstance().setMaxImagePixels(64000000);
    // Made once outside both callables, so the reference pays for unpacking and not for fresh
    // memory.
    std::vector<uint8_t> plane(std::size_t(kPSDReaderWidth) * kPSDReaderHeight);
    uint64_t handed = 0;
    measureAgainstReference(
        state,
        [&] {
            OVPhotoshopDocumentReader reader(fixture.path);
            reader.setTempDataBlock([&handed](const QVariantMap&, const QByteArray& data) { handed += data.size(); });
            benchmark::DoNotOptimize(reader.document());
        },
        [&] {
            for (const QByteArray& channel : fixture.channels) {
                packBitsChannel(channel, plane);
                benchmark::DoNotOptimize(plane.data());
            }
        });
    benchmark::DoNotOptimize(handed);
}
BENCHMARK(BM_PSDOpenLayers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
