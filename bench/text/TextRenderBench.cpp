/*
 * Times the redraw of a tiled text layer whose text changes by one character. Two strings built by
 * words differ only in their last character; each timed pass hands the operation the other one,
 * then renders tile after tile through it. The reference lays out the whole string once and paints
 * it into a single image. The shared storage manager is reset before the tiles are made and again
 * after their cleanup.
 */
#include "bench/BenchReference.h"

#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/text/KivRenderTextOperation.h"
#include "engine/text/KivTextAttribute.h"
#include "engine/text/KivTextLayout.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kTextRenderSide = 4096;
constexpr int kTextRenderTile = 512;

// Joins count words, breaking the line after every twelfth, and appends extra. With 2000 words the
// text ends in "layer", a space and extra, so changing extra leaves all earlier text as it was.
AttributedString words(int count, QChar extra) {
    static const char* const vocabulary[] = {"lorem", "ipsum", "dolor", "sit", "amet", "tile", "brush", "layer"};
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QString::fromLatin1(vocabulary[i % 8]);
        text += i % 12 == 11 ? QChar(u'\n') : QChar(u' ');
    }
    text += extra;
    AttributedString string{text, {}};
    QTextLayout::FormatRange range;
    range.start = 0;
    // Taken after extra is appended, so the font covers the last character too.
    range.length = int(text.size());
    range.format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(QStringLiteral("DejaVuSans"), 36));
    string.attributes.append(range);
    return string;
}

// Re-rendering every tile of a 4096 × 4096 text layer after a one-character
// edit, against laying the same text out once and drawing it into one picture
// of that size.
void BM_TextLayerRerenderAfterEdit(benchmark::State& state) {
    // Fonts need the application object; the benchmark program has none of its own.
    static int argc = 1;
    static char name[] = "morvessan_bench";
    static char* argv[] = {name, nullptr};
    // Qt keeps references to argc and argv, so they are static like the application, which is
    // never deleted here.
    static QGuiApplication* application = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)application;
    QTemporaryDir scratch;
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(scratch.path());
    std::vector<std::shared_ptr<KivStorage2>> tiles;
    for (int y = 0; y < kTextRenderSide; y += kTextRenderTile)
        for (int x = 0; x < kTextRenderSide; x += kTextRenderTile) {
            auto tile = KivStorage2::initWithSize(CGSizeMake(kTextRenderTile, kTextRenderTile), std::nullopt, 5);
            tile->allocRAM();
            tile->setRectInDocumentSpace(CGRectMake(x, y, kTextRenderTile, kTextRenderTile));
            tiles.push_back(tile);
        }
    auto op = KivRenderTextOperation::createOperation();
    op->setParameter(72.0f, QStringLiteral("ppi"));
    for (const char* name : {"transformA", "transformD"}) op->setParameter(1.0f, QString::fromLatin1(name));
    op->setParameter(float(kTextRenderSide), QStringLiteral("textWidth"));
    const AttributedString before = words(2000, QChar(u'a'));
    const AttributedString after = words(2000, QChar(u'b'));
    QImage picture(kTextRenderSide, kTextRenderSide, QImage::Format_RGBA8888_Premultiplied);
    bool flip = false;
    measureAgainstReference(
        state,
        [&] {
            // The first pass sets after, the next before; with a fixed string only the first pass
            // would follow an edit.
            op->setAttributedString((flip = !flip) ? after : before);
            for (const auto& tile : tiles) {
                op->setOutputStorage(tile);
                op->processCPU();
            }
            op->setOutputStorage(nullptr);
        },
        [&] {
            // The image is reused, so the previous pass's glyphs are cleared first.
            picture.fill(Qt::transparent);
            KivTextLayout layout(flip ? after : before, kTextRenderSide);
            QPainter painter(&picture);
            layout.renderInContext(painter);
        });
    for (const auto& tile : tiles) tile->cleanup();
    // Runs while scratch still exists; its directory is removed when the function returns.
    KivStorageManager::resetSharedInstance();
}
BENCHMARK(BM_TextLayerRerenderAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
