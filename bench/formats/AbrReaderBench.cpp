// Reading an ABR file of 50 PackBits tips of 1000 × 1000, against plain
// PackBits decoding of the same tip bytes: the reader's cost beyond unpacking
// (the file reads, the section and record bookkeeping, the row checks).
#include "bench/BenchReference.h"
#include "bench/formats/PackedRows.h"
#include "engine/storage/KivStorageManager.h"
#include "formats/adobe/AbrReader.h"
#include "formats/psd/OVHorizontalLineRLEDecoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using benchformats::put16;
using benchformats::put32;

// Used as both row count and row length, so one decoded 8-bit tip is 1000 × 1000 = 1,000,000
// bytes, the unit of the benchmark's final byte check.
constexpr uint32_t kAbrReaderSide = 1000;
constexpr int kTips = 50;

// One tip's row table and packed rows: a soft round mask with some grain.
QByteArray packedTip(int tip) {
    QByteArray plane(qsizetype(kAbrReaderSide) * kAbrReaderSide, '\0');
    for (uint32_t y = 0; y < kAbrReaderSide; ++y)
        for (uint32_t x = 0; x < kAbrReaderSide; ++x) {
            // The casts to int come before the subtraction because unsigned values would wrap left
            // of and above the centre. Offsets run from −500 to 499, so r goes from 0 at the
            // centre to 500,000 / 2000 = 250 in the top left corner, and the mask fades from 255
            // to 5. Where x + y + tip divides by 5, the low four bits are dropped (255 becomes
            // 240).
            const int dx = int(x) - int(kAbrReaderSide / 2), dy = int(y) - int(kAbrReaderSide / 2);
            const int r = (dx * dx + dy * dy) / 2000;
            plane[qsizetype(y) * kAbrReaderSide + x] =
                char(r > 255 ? 0 : (255 - r) & ((x + y + uint32_t(tip)) % 5 ? 0xff : 0xf0));
        }
    return benchformats::packedRows(plane, kAbrReaderSide, kAbrReaderSide);
}

struct AbrReaderFixture {
    QTemporaryDir folder;
    QString path;
    std::vector<QByteArray> tips;

    AbrReaderFixture() {
        QByteArray samples;
        for (int tip = 0; tip < kTips; ++tip) {
            tips.push_back(packedTip(tip));
            QByteArray record;
            const QByteArray identifier = QByteArray::number(tip);
            record.append(char(identifier.size())).append(identifier);
            record.append(10, '\0');
            put32(record, 0);
            put32(record, 0);
            put32(record, kAbrReaderSide);
            put32(record, kAbrReaderSide);
            put16(record, 8);
            record.append(char(1));
            record += tips.back();
            // The stored size leaves out the padding that follows: a record with remainder 3 gets
            // one zero byte, and the outer % 4 turns the 4 of an exact multiple into none. The
            // section size written later does include the padding.
            put32(samples, uint32_t(record.size()));
            samples += record;
            samples.append((4 - record.size() % 4) % 4, '\0');
        }
        QByteArray file;
        put16(file, 6);
        put16(file, 1);
        file += "8BIMsamp";
        put32(file, uint32_t(samples.size()));
        file += samples;
        file += "8BIMpatt";
        put32(file, 0);
        file += "8BIMdesc";
        put32(file, 0);
        path = QDir(folder.path()).filePath(QStringLiteral("Tips.abr"));
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) out.write(file);
    }
};

void BM_AbrReadPackedTips(benchmark::State& state) {
    // Static, so the tips are packed and the file is written once, even when the benchmark library
    // calls this function again to settle the iteration count.
    static AbrReaderFixture fixture;
    KivStorageManager::sharedInstance().setMaxImageSize(30000);
    KivStorageManager::sharedInstance().setMaxImagePixels(64000000);
    // Sums over all iterations of this call. The check at the end expects 50 × 1,000,000 bytes per
    // iteration, so it relies on the reader's callable running exactly once per iteration; an
    // extra warm-up run would trip it.
    uint64_t handed = 0;
    measureAgainstReference(
        state,
        [&] {
            AbrReader reader(fixture.path);
            reader.setTempDataBlock([&handed](const QVariantMap&, const QByteArray& data) { handed += data.size(); });
            benchmark::DoNotOptimize(reader.brushes());
        },
        [&] {
            for (const QByteArray& tip : fixture.tips) {
                // The row table takes two bytes per row, so the packed rows start 2000 bytes in
                // and the length passed on is shorter by the same amount.
                const auto* table = reinterpret_cast<const uint8_t*>(tip.constData());
                const QByteArray plane = OVHorizontalLineRLEDecoder::decodeRows(
                    table, table + 2 * kAbrReaderSide, uint64_t(tip.size()) - 2 * kAbrReaderSide, kAbrReaderSide,
                    kAbrReaderSide);
                benchmark::DoNotOptimize(plane.constData());
            }
        });
    if (handed != uint64_t(kTips) * kAbrReaderSide * kAbrReaderSide * uint64_t(state.iterations()))
        state.SkipWithError(("tips missing: " + std::to_string(handed)).c_str());
}

}  // namespace

BENCHMARK(BM_AbrReadPackedTips)->UseManualTime()->Unit(benchmark::kMillisecond);
