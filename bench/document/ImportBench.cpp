/*
 * Times the app's image importer against a bare QImageReader on the same file. A generated picture
 * is written as JPEG and PNG into a temporary directory on first use, and both benchmarks share
 * it. The importer answers through a callback, so the measured part runs the main queue's work
 * until the answer arrives.
 */
#include "app/documents/MVDocumentImporter.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/MainQueue.h"

#include "bench/BenchReference.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

constexpr int kImportWidth = 6000;
constexpr int kImportHeight = 4000;

// A photograph-like 6000 x 4000 picture: smooth light with fine grain.
QImage photoLike() {
    QImage image(kImportWidth, kImportHeight, QImage::Format_RGB32);
    for (int y = 0; y < kImportHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kImportWidth; ++x) {
            // Unsigned: the product wraps instead of overflowing, the same bits.
            const int grain = int(((unsigned(x) * 1103515245u + unsigned(y) * 12345u) >> 16) & 15u);
            // Each ramp climbs from 0 to 249 across the picture and the grain adds 0 to 15. The
            // mask keeps the sum in a byte: 249 + 15 = 264 becomes 8.
            row[x] = qRgb((x / 24 + grain) & 255, (y / 16 + grain) & 255, ((x + y) / 40 + grain) & 255);
        }
    }
    return image;
}

// The same picture as a JPEG and a PNG file, written once.
struct ImportSetup {
    ImportSetup() {
        const QImage image = photoLike();
        for (const char* format : {"jpg", "png"}) {
            QImageWriter writer(directory.filePath(QStringLiteral("photo.%1").arg(QLatin1String(format))));
            if (QLatin1String(format) == QLatin1String("jpg")) writer.setQuality(90);
            (void)writer.write(image);
        }
        MainQueue::shared().setMainThread();
        // The picture's 24,000,000 pixels and its longer side of 6000 lie below both limits, as
        // the full-size check after the measurement expects.
        KivStorageManager::sharedInstance().setMaxImagePixels(64000000);
        KivStorageManager::sharedInstance().setMaxImageSize(16384);
    }
    QTemporaryDir directory;
};

ImportSetup& setup() {
    // Built on the first call and kept until the program ends, so repeated benchmark calls do not
    // encode the files again.
    static ImportSetup shared;
    return shared;
}

// The importer's read of an image file (file coordination, header check,
// decoding upright, fitting) against Qt decoding the same file alone.
void importImageFile(benchmark::State& state, const char* format) {
    const QString path = setup().directory.filePath(QStringLiteral("photo.%1").arg(QLatin1String(format)));
    const QUrl url = QUrl::fromLocalFile(path);
    QImage read;
    measureAgainstReference(
        state,
        [&] {
            bool done = false;
            MVDocumentImporter::sharedDocumentImporter()->readImageFromURL(url, [&](const QImage& image, const Error&) {
                read = image;
                done = true;
            });
            // The callback writes to locals of this frame and done is a plain bool, so it has to
            // run on this thread, and the loop must not end before it has.
            while (!done) {
                if (!MainQueue::shared().runOne()) std::this_thread::yield();
            }
            benchmark::DoNotOptimize(read.constBits());
        },
        [&] {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            benchmark::DoNotOptimize(image.constBits());
        });
    if (read.size() != QSize(kImportWidth, kImportHeight)) state.SkipWithError("the importer did not read the picture");
}

void BM_ImportJPEG(benchmark::State& state) { importImageFile(state, "jpg"); }
void BM_ImportPNG(benchmark::State& state) { importImageFile(state, "png"); }

BENCHMARK(BM_ImportJPEG)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportPNG)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
