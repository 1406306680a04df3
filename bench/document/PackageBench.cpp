#include "app/documents/MVDocumentPackage.h"
#include "app/mainview/MVDocumentStandInPicture.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/MVImageRepresentation.h"

#include "bench/BenchReference.h"
#include "bench/foundation/LZ4Reference.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kPackageWidth = 4000;
constexpr int kPackageHeight = 3000;
constexpr int kPackageLayers = 20;

// Painted-looking pixels: soft colour ramps under transparent areas and a
// band of grain, partly compressible like a painting.
std::vector<uint8_t> paintedPixels(int seed) {
    std::vector<uint8_t> pixels(size_t(kPackageWidth) * kPackageHeight * 4);
    for (int y = 0; y < kPackageHeight; ++y) {
        uint8_t* row = pixels.data() + size_t(y) * kPackageWidth * 4;
        for (int x = 0; x < kPackageWidth; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            const bool painted = ((x / 300 + y / 200 + seed) % 3) != 0;
            if (!painted) continue;
            p[0] = uint8_t(x / 16 + seed * 11);
            p[1] = uint8_t(y / 12);
            p[2] = uint8_t((x + y) / 24);
            p[3] = (y / 100) % 4 == 0 ? uint8_t((x * 7 + y * 13) ^ (x >> 3)) : 255;
        }
    }
    return pixels;
}

// A 4000 × 3000 document of 20 painted layers and a folder for its packages.
struct PackageSetup {
    PackageSetup() {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.filePath("swap"));
        KivGPUContext::sharedContext()->useAsCurrentContext();
        image = KivImage3::initWithSize(CGSizeMake(kPackageWidth, kPackageHeight));
        for (int i = 0; i < kPackageLayers; ++i) {
            const std::vector<uint8_t> pixels = paintedPixels(i);
            auto layer = KivLayer3::initWithImage(image);
            layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8,
                                                                   CGSizeMake(kPackageWidth, kPackageHeight),
                                                                   int64_t(kPackageWidth) * 4, 4, CGPointZero);
            image->rootLayers()->attachMerger(layer, size_t(i));
            layers.push_back(layer);
            bitmaps.push_back(layer->contentBuffer()->bufferInLevel(1)->BMPData());
        }
    }
    ~PackageSetup() {
        image->cleanup();
        KivStorageManager::resetSharedInstance();
    }
    QUrl package(const QString& name) const { return QUrl::fromLocalFile(directory.filePath(name)); }
    void removePackage(const QString& name) const { QDir(directory.filePath(name)).removeRecursively(); }

    QTemporaryDir directory;
    std::shared_ptr<KivImage3> image;
    std::vector<std::shared_ptr<KivLayer3>> layers;
    std::vector<QByteArray> bitmaps;
};

// The first save: every layer's file encoded and written; against liblz4
// compressing the same 20 bitmaps already in memory.
void BM_PackageFirstSave(benchmark::State& state) {
    PackageSetup setup;
    measureAgainstReference(
        state, [&] { benchmark::DoNotOptimize(setup.image->writeToURL(setup.package("First"))); },
        [&] {
            for (const QByteArray& bmp : setup.bitmaps) benchmark::DoNotOptimize(referenceCompressLZ4(bmp).constData());
        },
        [&] {
            setup.removePackage("First");
            for (const auto& layer : setup.layers) layer->changed();
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * kPackageLayers * int64_t(kPackageWidth) * kPackageHeight * 4);
}
BENCHMARK(BM_PackageFirstSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A save after one layer changed: 19 files copied from the previous package and
// one encoded; against liblz4 compressing that one layer's bitmap.
void BM_PackageSaveAfterOneChange(benchmark::State& state) {
    PackageSetup setup;
    if (!setup.image->writeToURL(setup.package("Previous"))) state.SkipWithError("the first save failed");
    const QUrl previous = setup.package("Previous");
    measureAgainstReference(
        state,
        [&] { benchmark::DoNotOptimize(setup.image->writeToURL(setup.package("Next"), previous, nullptr)); },
        [&] { benchmark::DoNotOptimize(referenceCompressLZ4(setup.bitmaps[7]).constData()); },
        [&] {
            setup.removePackage("Next");
            setup.layers[7]->changed();
        });
}
BENCHMARK(BM_PackageSaveAfterOneChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Opening the package: the description read and every layer file decoded into
// tiles; against liblz4 decoding the same 20 files into one bitmap it reuses
// (plain decoding, as the lz4 command does it).
void BM_PackageOpen(benchmark::State& state) {
    PackageSetup setup;
    const QUrl url = setup.package("Saved");
    if (!setup.image->writeToURL(url)) state.SkipWithError("the save failed");
    const QVariantMap description = setup.image->dictionaryValue();
    std::vector<QByteArray> files;
    for (const QByteArray& bmp : setup.bitmaps) files.push_back(*layerFileDataFromBMPData(bmp));
    std::shared_ptr<KivImage3> opened;
    QByteArray decoded(setup.bitmaps.front().size(), '\0');
    measureAgainstReference(
        state,
        [&] {
            Error error;
            opened = KivImage3::initWithDictionary(description, url, &error);
            benchmark::DoNotOptimize(opened.get());
        },
        [&] {
            for (const QByteArray& file : files) benchmark::DoNotOptimize(referenceDecompressLZ4Into(file, decoded));
        },
        [&] {
            opened->cleanup();
            opened.reset();
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * kPackageLayers * int64_t(kPackageWidth) * kPackageHeight * 4);
}
BENCHMARK(BM_PackageOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Processor seconds used so far by this process (every thread) or by its
// finished children.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Milliseconds a process of its own takes to write `bytes` of memory it has
// just asked the kernel for, in huge pages as the pixel block pool maps them,
// on one thread; negative when the child could not be made. This is the price
// of fresh memory alone: on a virtual machine whose host takes back the
// guest's free memory, writing memory that has lain free for a while pays for
// the host backing it again, which the lz4 command's outputs, written into the
// page cache by the kernel, do not pay in the same way.
double freshMemoryMillis(size_t bytes) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    if (child == 0) {
        // Only calls that are safe after a fork of a threaded process.
        timespec start{}, end{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        void* const memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        double millis = -1;
        if (memory != MAP_FAILED) {
            (void)madvise(memory, bytes, MADV_HUGEPAGE);
            memset(memory, 0x5a, bytes);
            clock_gettime(CLOCK_MONOTONIC, &end);
            millis = double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
        }
        (void)!write(ends[1], &millis, sizeof millis);
        _exit(0);
    }
    close(ends[1]);
    double millis = -1;
    if (read(ends[0], &millis, sizeof millis) != ssize_t(sizeof millis)) millis = -1;
    close(ends[0]);
    int status = 0;
    (void)waitpid(child, &status, 0);
    return millis;
}

// Opening the package against the lz4 command decoding copies of the same 20
// layer files into files of their own (one command for all, as a user would
// run it), each in turn in every iteration. Wall time is the benchmark's;
// "cpu_ms" is the open's processor time over every thread, "reference_cpu_ms"
// the command's, and "x_reference" the ratio of the wall times. The first open
// of the process pays for fresh memory, as a painter's first open does; later
// ones write into memory the previous open gave back, which the allocators
// keep to different extents, so the first open's wall time and the command's
// beside it are reported apart ("first_ms", "first_reference_ms"), and beside
// them the time a process of its own takes to write as many bytes of fresh
// memory ("fresh_memory_ms", after the last open).
// With the argument 1 the package's layer files are first written again by the
// command with linked blocks, a frame the tile decoder leaves alone: they open
// through each layer's whole bitmap, copied into the tiles, as every file did
// before layer files were decoded straight into tile blocks.
void BM_PackageOpenAgainstLZ4Command(benchmark::State& state) {
    const QString lz4 = QStringLiteral("lz4");
    PackageSetup setup;
    const QUrl url = setup.package("Saved");
    if (!setup.image->writeToURL(url)) state.SkipWithError("the save failed");
    const QVariantMap description = setup.image->dictionaryValue();
    // The layer files copied aside, so that the command's outputs stay out of the package.
    QDir reference(setup.directory.filePath(QStringLiteral("Reference")));
    (void)reference.mkpath(QStringLiteral("."));
    QStringList arguments{QStringLiteral("-d"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("-m")};
    const QDir layers(QDir(url.toLocalFile()).filePath(QStringLiteral("Layers")));
    const QString raw = setup.directory.filePath(QStringLiteral("layer.bmp"));
    for (const QString& name : layers.entryList({QStringLiteral("*.bmp.lz4")}, QDir::Files)) {
        if (state.range(0) == 1 &&
            (QProcess::execute(lz4, {QStringLiteral("-d"), QStringLiteral("-q"), QStringLiteral("-f"),
                                     layers.filePath(name), raw}) != 0 ||
             QProcess::execute(lz4, {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("-BD"),
                                     QStringLiteral("-B7"), raw, layers.filePath(name)}) != 0))
            state.SkipWithError("rewriting a layer file failed");
        if (!QFile::copy(layers.filePath(name), reference.filePath(name))) state.SkipWithError("a copy failed");
        arguments << reference.filePath(name);
    }
    if (arguments.size() != 4 + kPackageLayers) state.SkipWithError("the package does not hold one file per layer");
    using Clock = std::chrono::steady_clock;
    double openSeconds = 0, openCPU = 0, commandSeconds = 0, commandCPU = 0;
    double firstOpenSeconds = -1, firstCommandSeconds = 0;
    std::shared_ptr<KivImage3> opened;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        const auto start = Clock::now();
        Error error;
        opened = KivImage3::initWithDictionary(description, url, &error);
        benchmark::DoNotOptimize(opened.get());
        const auto middle = Clock::now();
        if (error || opened->error()) state.SkipWithError("the open reported an error");
        const double cpuMiddle = cpuSeconds(RUSAGE_SELF), childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
        if (QProcess::execute(lz4, arguments) != 0) state.SkipWithError("the lz4 command failed");
        const auto end = Clock::now();
        commandCPU += cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
        openCPU += cpuMiddle - cpuBefore;
        const double seconds = std::chrono::duration<double>(middle - start).count();
        openSeconds += seconds;
        commandSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(seconds);
        if (firstOpenSeconds < 0) {
            firstOpenSeconds = seconds;
            firstCommandSeconds = std::chrono::duration<double>(end - middle).count();
        }
        opened->cleanup();
        opened.reset();
        for (const QString& name : reference.entryList({QStringLiteral("*.bmp")}, QDir::Files))
            (void)reference.remove(name);
    }
    const auto iterations = double(state.iterations());
    state.counters["cpu_ms"] = 1000.0 * openCPU / iterations;
    state.counters["reference_ms"] = 1000.0 * commandSeconds / iterations;
    state.counters["reference_cpu_ms"] = 1000.0 * commandCPU / iterations;
    state.counters["x_reference"] = openSeconds / commandSeconds;
    state.counters["first_ms"] = 1000.0 * firstOpenSeconds;
    state.counters["first_reference_ms"] = 1000.0 * firstCommandSeconds;
    state.counters["fresh_memory_ms"] =
        freshMemoryMillis(size_t(kPackageLayers) * size_t(kPackageWidth) * kPackageHeight * 4);
}
// The stand-in a painter sees while the package opens, then the open itself,
// one after the other as the program runs them: the package's picture decoded
// at the size the document takes fitted into a canvas view of 1127 x 713
// points, then every layer file decoded into tiles. With the argument 0 the
// view has 1 pixel a point and the thumbnail has enough pixels; with 1 it has
// 2 and the full-size preview is decoded into the fitted size. The
// benchmark's time is the whole; "standin_ms" and "open_ms" its parts,
// "cpu_ms" the processor time of both over every thread. The reference is
// the least work giving the same two results: Qt decoding the same picture
// file at its own size, then liblz4 decoding the 20 layer files into one
// bitmap it reuses ("reference_standin_ms", "reference_open_ms").
void BM_PackageOpenStandIn(benchmark::State& state) {
    PackageSetup setup;
    const QUrl url = setup.package("Saved");
    if (!setup.image->writeToURL(url)) state.SkipWithError("the save failed");
    // The pictures a save keeps in the package, made as the document makes them.
    const QDir quickLook(QDir(url.toLocalFile()).filePath(MVDocumentPackage::QuickLookDirectoryName));
    (void)quickLook.mkpath(QStringLiteral("."));
    const std::pair<QString, QImage> pictures[] = {
        {MVDocumentPackage::PreviewFileName, setup.image->getOSImageWithMaxSize(setup.image->size(), 1)},
        {MVDocumentPackage::ThumbnailFileName, setup.image->getOSImageWithMaxSize(CGSizeMake(1024, 1024), 1)}};
    for (const auto& [name, picture] : pictures) {
        QFile file(quickLook.filePath(name));
        const QByteArray png = MVImagePNGRepresentation(picture);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) state.SkipWithError("a picture failed");
    }
    const qreal ratio = state.range(0) == 0 ? 1.0 : 2.0;
    const QString decodedFile =
        quickLook.filePath(state.range(0) == 0 ? MVDocumentPackage::ThumbnailFileName : MVDocumentPackage::PreviewFileName);
    const QVariantMap description = setup.image->dictionaryValue();
    std::vector<QByteArray> files;
    for (const QByteArray& bmp : setup.bitmaps) files.push_back(*layerFileDataFromBMPData(bmp));
    QByteArray decoded(setup.bitmaps.front().size(), '\0');
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    double standIn = 0, open = 0, cpu = 0, referenceStandIn = 0, referenceOpen = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        const auto start = Clock::now();
        const MVDocumentStandInPicture picture =
            MVDocumentStandInPicture::ofPackage(url, QSizeF(1127, 713), ratio);
        const auto shown = Clock::now();
        Error error;
        std::shared_ptr<KivImage3> opened = KivImage3::initWithDictionary(description, url, &error);
        benchmark::DoNotOptimize(opened.get());
        const auto end = Clock::now();
        cpu += cpuSeconds(RUSAGE_SELF) - cpuBefore;
        if (picture.isNull()) state.SkipWithError("no stand-in");
        if (error || !opened || opened->error()) state.SkipWithError("the open reported an error");
        const auto referenceStart = Clock::now();
        QImage plain = QImageReader(decodedFile).read();
        benchmark::DoNotOptimize(plain.constBits());
        const auto referenceShown = Clock::now();
        for (const QByteArray& file : files) benchmark::DoNotOptimize(referenceDecompressLZ4Into(file, decoded));
        const auto referenceEnd = Clock::now();
        standIn += since(start, shown);
        open += since(shown, end);
        referenceStandIn += since(referenceStart, referenceShown);
        referenceOpen += since(referenceShown, referenceEnd);
        state.SetIterationTime(since(start, end));
        opened->cleanup();
    }
    const auto iterations = double(state.iterations());
    state.counters["standin_ms"] = 1000.0 * standIn / iterations;
    state.counters["open_ms"] = 1000.0 * open / iterations;
    state.counters["cpu_ms"] = 1000.0 * cpu / iterations;
    state.counters["reference_standin_ms"] = 1000.0 * referenceStandIn / iterations;
    state.counters["reference_open_ms"] = 1000.0 * referenceOpen / iterations;
    state.counters["x_reference"] = (standIn + open) / (referenceStandIn + referenceOpen);
}
BENCHMARK(BM_PackageOpenStandIn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

BENCHMARK(BM_PackageOpenAgainstLZ4Command)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
