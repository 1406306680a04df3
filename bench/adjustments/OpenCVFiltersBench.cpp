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

constexpr int kWidth = 4096;
constexpr int kHeight = 3072;

// OpenCV's threads for one benchmark, its default restored after.
struct OpenCVThreads {
    explicit OpenCVThreads(int64_t threads) { cv::setNumThreads(threads > 0 ? int(threads) : -1); }
    ~OpenCVThreads() { cv::setNumThreads(-1); }
};

// The picture in OpenCV's matrices, and the blur applied as the filters apply it.
struct OpenCVReference {
    OpenCVReference()
        : bytes(blurbench::pictureBytes(kWidth, kHeight)), source(kHeight, kWidth, CV_8UC4, bytes.data()) {}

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

void BM_GaussianBlurVsOpenCV(benchmark::State& state) {
    constexpr float kRadius = 32.3f;  // sigma 10
    blurbench::Setup setup;
    OpenCVThreads threads(state.range(0));
    blurbench::PictureDocument document(kWidth, kHeight);
    const auto filter = std::make_shared<KivGaussianBlurFilter>(document.image, document.layer);
    filter->setRadius(kRadius);
    OpenCVReference reference;
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); },
                            [&] { reference.blurred(state, [](const cv::Mat& f, cv::Mat& t) { gaussian(f, t, kRadius); }); });
}
BENCHMARK(BM_GaussianBlurVsOpenCV)
    ->ArgName("opencv_threads")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Whole radii, where the box is OpenCV's plain (2r + 1)² mean.
void BM_BoxBlurVsOpenCV(benchmark::State& state) {
    const int radius = int(state.range(0));
    blurbench::Setup setup;
    OpenCVThreads threads(state.range(1));
    blurbench::PictureDocument document(kWidth, kHeight);
    const auto filter = std::make_shared<KivBoxBlurFilter>(document.image, document.layer);
    filter->setRadius(radius);
    OpenCVReference reference;
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); },
                            [&] {
                                reference.blurred(state, [&](const cv::Mat& from, cv::Mat& to) {
                                    cv::blur(from, to, cv::Size(2 * radius + 1, 2 * radius + 1), cv::Point(-1, -1),
                                             cv::BORDER_REPLICATE);
                                });
                            });
}
BENCHMARK(BM_BoxBlurVsOpenCV)
    ->ArgNames({"radius", "opencv_threads"})
    ->ArgsProduct({{20, 50, 100}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Unsharp Mask at 100 %, threshold 0: the straight bytes pushed from their
// blur by their difference (2 · original − blurred, saturated).
void BM_UnsharpMaskVsOpenCV(benchmark::State& state) {
    const auto radius = float(state.range(0));
    blurbench::Setup setup;
    OpenCVThreads threads(state.range(1));
    blurbench::PictureDocument document(kWidth, kHeight);
    const auto filter = std::make_shared<KivUnsharpMaskFilter>(document.image, document.layer);
    filter->setRadius(radius);
    filter->setAmount(1.0);
    OpenCVReference reference;
    cv::Mat sharpened;
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); },
                            [&] {
                                reference.blurred(state, [&](const cv::Mat& f, cv::Mat& t) { gaussian(f, t, radius); });
                                cv::addWeighted(reference.source, 2.0, reference.result, -1.0, 0.0, sharpened);
                                benchmark::DoNotOptimize(sharpened.data);
                            });
}
BENCHMARK(BM_UnsharpMaskVsOpenCV)
    ->ArgNames({"radius", "opencv_threads"})
    ->ArgsProduct({{2, 20}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
