#include "bench/BenchReference.h"
#include "bench/adjustments/BlurBenchSupport.h"

#include "engine/adjustments/KivBoxBlurFilter.h"
#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/adjustments/KivUnsharpMaskFilter.h"
#include "engine/graph/KivGaussianBlurOperation.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <vector>

// The filters' whole apply on a 4096 × 3072 layer (every tile, the undo copy
// and the write-back) against OpenCV doing the same on the same straight-alpha
// bytes: premultiplied, blurred with edge pixels repeated, back to straight
// alpha. The argument is OpenCV's thread count: 1, or 0 for its default; the
// filter always runs on the program's worker pool. "opencv_blur_ms" is
// OpenCV's blur call alone, without the alpha conversions.

namespace {

constexpr int kOpenCVFiltersWidth = 4096;
constexpr int kOpenCVFiltersHeight = 3072;

// OpenCV's threads for one benchmark, its default restored after.
struct OpenCVThreads {
    explicit OpenCVThreads(int64_t threads) { cv::setNumThreads(threads > 0 ? int(threads) : -1); }
    ~OpenCVThreads() { cv::setNumThreads(-1); }
};

// The picture in OpenCV's matrices, and the blur applied as the filters apply it.
struct OpenCVReference {
    OpenCVReference()
        : bytes(blurbench::pictureBytes(kOpenCVFiltersWidth, kOpenCVFiltersHeight)),
          source(kOpenCVFiltersHeight, kOpenCVFiltersWidth, CV_8UC4, bytes.data()) {}

    template <class Blur>
    void blurred(benchmark::State& state, const Blur& blur) {
        using Clock = std::chrono::steady_clock;
        cv::cvtColor(source, premultiplied, cv::COLOR_RGBA2mRGBA);
        const auto start = Clock::now();
        blur(premultiplied, sum);
        blurSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++runs;
        cv::cvtColor(sum, result, cv::COLOR_mRGBA2RGBA);
        benchmark::DoNotOptimize(result.data);
        state.counters["opencv_blur_ms"] = 1000.0 * blurSeconds / double(runs);
    }

    std::vector<uint8_t> bytes;
    cv::Mat source, premultiplied, sum, result;
    double blurSeconds = 0;
    int runs = 0;
};

// Taps each side of the program's Gaussian of that radius, OpenCV's kernel
// made as wide and of the same sigma ((radius + 1) / √(2 ln 255)).
void gaussian(const cv::Mat& from, cv::Mat& to, float radius) {
    const int reach = int(KivGaussianBlurOperation::gaussianCurveWeights(radius, nullptr).size()) - 1;
    const double sigma = (radius + 1.0) / std::sqrt(2.0 * std::log(255.0));
    cv::GaussianBlur(from, to, cv::Size(2 * reach + 1, 2 * reach + 1), sigma, sigma, cv::BORDER_REPLICATE);
}

// The three filters measured, each with its radius: a Gaussian of that
// radius (32.3 is sigma 10), a box of 2r + 1, an Unsharp Mask at 100 %,
// threshold 0 (the straight bytes pushed from their blur by their
// difference: 2 · original − blurred, saturated).
enum FilterKind { kGaussianKind = 0, kBoxKind = 1, kUnsharpKind = 2 };

std::shared_ptr<KivFilterable> madeFilter(int64_t kind, double radius, blurbench::PictureDocument& document) {
    if (kind == kBoxKind) {
        auto filter = std::make_shared<KivBoxBlurFilter>(document.image, document.layer);
        filter->setRadius(radius);
        return filter;
    }
    if (kind == kUnsharpKind) {
        auto filter = std::make_shared<KivUnsharpMaskFilter>(document.image, document.layer);
        filter->setRadius(radius);
        filter->setAmount(1.0);
        return filter;
    }
    auto filter = std::make_shared<KivGaussianBlurFilter>(document.image, document.layer);
    filter->setRadius(radius);
    return filter;
}

// OpenCV's same filter on the same bytes.
void openCVFiltered(int64_t kind, double radius, benchmark::State& state, OpenCVReference& reference,
                    cv::Mat& sharpened) {
    if (kind == kBoxKind) {
        const int r = int(radius);
        reference.blurred(state, [&](const cv::Mat& from, cv::Mat& to) {
            cv::blur(from, to, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        });
        return;
    }
    reference.blurred(state, [&](const cv::Mat& f, cv::Mat& t) { gaussian(f, t, float(radius)); });
    if (kind != kUnsharpKind) return;
    cv::addWeighted(reference.source, 2.0, reference.result, -1.0, 0.0, sharpened);
    benchmark::DoNotOptimize(sharpened.data);
}

void filterVsOpenCV(benchmark::State& state, int64_t kind, double radius, int64_t openCVThreads) {
    blurbench::Setup setup;
    OpenCVThreads threads(openCVThreads);
    blurbench::PictureDocument document(kOpenCVFiltersWidth, kOpenCVFiltersHeight);
    const auto filter = madeFilter(kind, radius, document);
    OpenCVReference reference;
    cv::Mat sharpened;
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); },
                            [&] { openCVFiltered(kind, radius, state, reference, sharpened); });
}

void BM_GaussianBlurVsOpenCV(benchmark::State& state) { filterVsOpenCV(state, kGaussianKind, 32.3, state.range(0)); }
BENCHMARK(BM_GaussianBlurVsOpenCV)
    ->ArgName("opencv_threads")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Whole radii, where the box is OpenCV's plain (2r + 1)² mean.
void BM_BoxBlurVsOpenCV(benchmark::State& state) {
    filterVsOpenCV(state, kBoxKind, double(state.range(0)), state.range(1));
}
BENCHMARK(BM_BoxBlurVsOpenCV)
    ->ArgNames({"radius", "opencv_threads"})
    ->ArgsProduct({{20, 50, 100}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_UnsharpMaskVsOpenCV(benchmark::State& state) {
    filterVsOpenCV(state, kUnsharpKind, double(state.range(0)), state.range(1));
}
BENCHMARK(BM_UnsharpMaskVsOpenCV)
    ->ArgNames({"radius", "opencv_threads"})
    ->ArgsProduct({{2, 20}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Each side alone, so that two processes can be timed in turn from outside
// with their whole CPU time: the filter's apply (kind 0 Gaussian σ 10, 1 box,
// 2 Unsharp Mask; the radius in tenths) and OpenCV's same work at its thread
// count (0: its default).
constexpr int kAloneIterations = 8;

void BM_FilterApplyAlone(benchmark::State& state) {
    blurbench::Setup setup;
    blurbench::PictureDocument document(kOpenCVFiltersWidth, kOpenCVFiltersHeight);
    const auto filter = madeFilter(state.range(0), double(state.range(1)) / 10.0, document);
    for (auto _ : state) benchmark::DoNotOptimize(filter->applyFilter());
}
BENCHMARK(BM_FilterApplyAlone)
    ->ArgNames({"kind", "radius_tenths"})
    ->Args({kGaussianKind, 323})
    ->Args({kBoxKind, 200})
    ->Args({kBoxKind, 500})
    ->Args({kBoxKind, 1000})
    ->Args({kUnsharpKind, 20})
    ->Args({kUnsharpKind, 200})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kAloneIterations);

void BM_OpenCVFilterAlone(benchmark::State& state) {
    OpenCVThreads threads(state.range(2));
    OpenCVReference reference;
    cv::Mat sharpened;
    for (auto _ : state) openCVFiltered(state.range(0), double(state.range(1)) / 10.0, state, reference, sharpened);
}
BENCHMARK(BM_OpenCVFilterAlone)
    ->ArgNames({"kind", "radius_tenths", "opencv_threads"})
    ->ArgsProduct({{kGaussianKind}, {323}, {1, 0}})
    ->ArgsProduct({{kBoxKind}, {200, 500, 1000}, {1, 0}})
    ->ArgsProduct({{kUnsharpKind}, {20, 200}, {1, 0}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kAloneIterations);

}  // namespace
