#include "bench/BenchReference.h"

#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/browser/MVDirectoryBrowserThumbnails.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/MainQueue.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <thread>

namespace {

constexpr int kDocuments = 500;
// The items a 1400 × 900 window shows at once: seven columns of four rows.
constexpr int kVisible = 28;
// Documents store their thumbnail at up to 1024 pixels a side.
constexpr int kThumbnailSide = 1024;

QByteArray thumbnailPNG() {
    QImage image(kThumbnailSide, kThumbnailSide, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, kThumbnailSide, kThumbnailSide);
    gradient.setColorAt(0, QColor(200, 40, 30));
    gradient.setColorAt(1, QColor(20, 60, 220));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::black, 9));
    for (int i = 0; i < kThumbnailSide; i += 37) painter.drawLine(i, 0, kThumbnailSide - i, kThumbnailSide);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A browser level over a folder of 500 documents is filled: the folder is
// listed and sorted by date, and the thumbnails of the first page are read by
// the thumbnail thread, scaled and cached, until the last reaches the main
// thread. Reference: the same page's PNG files decoded one after the other.
void BM_BrowserFillsVisiblePageWithThumbnails(benchmark::State& state) {
    QTemporaryDir root;
    const QDir documents(root.path());
    KivDirectoryUtility::Locations locations = KivDirectoryUtility::defaultLocations();
    locations.documents = documents.path();
    locations.temporary = documents.filePath("tmp");
    KivDirectoryUtility::setLocations(locations);
    MainQueue::shared().setMainThread();
    const QByteArray png = thumbnailPNG();
    QStringList paths;
    for (int i = 0; i < kDocuments; ++i) {
        const QString package = documents.filePath(QString("Sketch %1.morvessan").arg(i));
        QDir().mkpath(package + "/QuickLook");
        QFile file(package + "/QuickLook/Thumbnail.png");
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
            state.SkipWithError("cannot write the documents");
            return;
        }
        paths.append(file.fileName());
    }
    const QUrl folder = QUrl::fromLocalFile(documents.path() + '/');
    QList<QUrl> shown;

    measureAgainstReference(
        state,
        [&] {
            auto contents = std::make_shared<MVDirectoryBrowserContents>(folder);
            contents->setPreprocessedDirectoryContentsURLs(QList<QUrl>{});
            contents->processInitialDirectoryContents();
            auto thumbnails = std::make_shared<MVDirectoryBrowserThumbnails>(QSize(128, 128));
            thumbnails->setListReader([&](qsizetype index) { return contents->urlAtIndex(index); });
            int ready = 0;
            thumbnails->setReadyHandler([&](qsizetype, const QUrl&) { ++ready; });
            shown.clear();
            for (int row = 0; row < kVisible; ++row) {
                shown.append(contents->urlAtIndex(row));
                benchmark::DoNotOptimize(thumbnails->requestThumbnailForURL(shown.last(), row));
            }
            while (ready < kVisible) {
                if (!MainQueue::shared().runOne()) std::this_thread::yield();
            }
        },
        [&] {
            for (int row = 0; row < kVisible; ++row) {
                QImage decoded(paths.at(row), "PNG");
                benchmark::DoNotOptimize(decoded.constBits());
            }
        });
    KivDirectoryUtility::reset();
    MainQueue::shared().reset();
}
BENCHMARK(BM_BrowserFillsVisiblePageWithThumbnails)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
