#include "app/documents/MVVideoMerge.h"
#include "bench/BenchReference.h"
#include "platform/VideoDecoder.h"
#include "platform/VideoEncoder.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Width = 1088;
constexpr int Height = 1080;

// A painting in progress: a soft gradient with a stroke that grows frame by frame.
QImage paintingAt(int frame) {
    QImage picture(Width, Height, QImage::Format_RGB32);
    QLinearGradient gradient(0, 0, Width, Height);
    gradient.setColorAt(0, QColor(230, 220, 200));
    gradient.setColorAt(1, QColor(120, 150, 190));
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QPen(QColor(40, 60, 90), 24, Qt::SolidLine, Qt::RoundCap));
    const double t = frame / 30.0;
    for (int i = 0; i <= frame % 300; i += 4)
        painter.drawPoint(QPointF(100 + (i * 7 + int(t * 13)) % (Width - 200), 100 + (i * 11) % (Height - 200)));
    return picture;
}

// The working folder of a 60-second export at speed 1: the 2-second opening
// movie, nine recorded segments of 6 seconds and the 3-second closing movie
// (the held last second makes 60), all at the movie's size.
struct ExportFolder {
    QTemporaryDir dir;
    QList<QUrl> segments;
    QImage picture = paintingAt(1619);

    ExportFolder() {
        const auto write = [&](const QString& name, int frames, int first) {
            const QString path = dir.filePath(name);
            auto encoder = VideoEncoder::create(path, Width, Height, 30, nullptr);
            for (int i = 0; encoder && i < frames; ++i) (void)encoder->appendFrame(paintingAt(first + i), i);
            if (encoder) (void)encoder->finish();
            segments.append(QUrl::fromLocalFile(path));
        };
        write(QStringLiteral("first.mov"), 60, 0);
        for (int s = 0; s < 9; ++s) write(QStringLiteral("video %1.mov").arg(s + 1), 180, s * 180);
        const auto closing = VideoEncoder::create(dir.filePath(QStringLiteral("video 99.mov")), Width, Height, 30, nullptr);
        for (int i = 0; closing && i < 90; ++i) (void)closing->appendFrame(picture, i);
        if (closing) (void)closing->finish();
        segments.append(QUrl::fromLocalFile(dir.filePath(QStringLiteral("video 99.mov"))));
    }
};

// The export's writing: every segment decoded, scaled to the movie's size,
// overlaid and coded again. The reference decodes and codes the same
// segments' frames at their own size without scaling or overlay, the least
// work that re-codes them.
void BM_TimeLapseExport60Seconds(benchmark::State& state) {
    // The title card's fonts need the application object; the benchmark program has none of its own.
    static int argc = 1;
    static char name[] = "morvessan_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)application;
    static ExportFolder folder;
    const MVVideoMerge::Plan plan = MVVideoMerge::plan(folder.segments, CGSizeMake(Width, Height), 1.0f);
    const QString output = folder.dir.filePath(QStringLiteral("Morvessan_export.mov"));
    const QString copy = folder.dir.filePath(QStringLiteral("reference.mov"));
    bool failed = false;
    measureAgainstReference(
        state,
        [&] {
            QString error;
            failed = !MVVideoMerge::write(plan, folder.picture, CGSizeMake(Width, Height), output, nullptr, nullptr,
                                          &error) ||
                     failed;
        },
        [&] {
            auto encoder = VideoEncoder::create(copy, Width, Height, 30, nullptr);
            int64_t index = 0;
            for (const QUrl& segment : folder.segments) {
                auto decoder = VideoDecoder::open(segment.toLocalFile(), nullptr);
                QImage frame;
                while (decoder && encoder && decoder->readFrame(&frame, nullptr))
                    failed = !encoder->appendFrame(frame, index++) || failed;
            }
            failed = !encoder || !encoder->finish() || failed;
        },
        [&] {
            QFile::remove(output);
            QFile::remove(copy);
        });
    state.counters["movie_frames"] = static_cast<double>(MVVideoMerge::frameCount(plan));
    if (failed) state.SkipWithError("a movie could not be written");
}
BENCHMARK(BM_TimeLapseExport60Seconds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
