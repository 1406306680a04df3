#pragma once

#include "bench/brush/BenchRecording.h"

extern "C" {
#include <mypaint-brush.h>
#include <mypaint-fixed-tiled-surface.h>
}
#include <omp.h>

#include <immintrin.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

// Leaves the vector registers' upper halves clean. A caller's 256- or 512-bit
// code that returns without doing so leaves every later instruction of the
// older 128-bit encoding, which libmypaint and libm are built with, waiting
// on those halves: several times slower (3.8× at radius 2 on this machine
// class), depending only on what ran last.
__attribute__((target("avx"))) inline void clearUpperVectorHalves() { _mm256_zeroupper(); }

// libmypaint painting the recording into a 4096 × 4096 surface of its own, on
// one thread, sample by sample as a program using it would (each sample's
// dabs queued, then laid at the end of the sample): the outside reference for
// dabs per second. Its brush is set to the tip the program's benchmarks use:
// hard (hardness 1), at full opacity whatever the pressure (no pressure
// mapping, no opacity linearised over overlapping dabs), of a fixed radius,
// no tracking lag, and spaced a dab every `spacing` times the radius.
class LibmypaintPainter {
public:
    // `smudge` 0 paints the brush's colour; 1 smudges only, picking up the
    // surface under each dab and laying it back; between, mixes both.
    LibmypaintPainter(double radius, double spacing, float smudge)
        : brush_(mypaint_brush_new()), surface_(mypaint_fixed_tiled_surface_new(4096, 4096)) {
        mypaint_brush_from_defaults(brush_);
        const auto set = [this](MyPaintBrushSetting setting, float value) {
            mypaint_brush_set_base_value(brush_, setting, value);
            for (int input = 0; input < MYPAINT_BRUSH_INPUTS_COUNT; ++input)
                mypaint_brush_set_mapping_n(brush_, setting, MyPaintBrushInput(input), 0);
        };
        set(MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, float(std::log(radius)));
        set(MYPAINT_BRUSH_SETTING_HARDNESS, 1.0f);
        set(MYPAINT_BRUSH_SETTING_OPAQUE, 1.0f);
        set(MYPAINT_BRUSH_SETTING_OPAQUE_MULTIPLY, 1.0f);
        set(MYPAINT_BRUSH_SETTING_OPAQUE_LINEARIZE, 0.0f);
        set(MYPAINT_BRUSH_SETTING_DABS_PER_BASIC_RADIUS, 0.0f);
        setSpacing(spacing);
        set(MYPAINT_BRUSH_SETTING_DABS_PER_SECOND, 0.0f);
        set(MYPAINT_BRUSH_SETTING_SLOW_TRACKING, 0.0f);
        set(MYPAINT_BRUSH_SETTING_SLOW_TRACKING_PER_DAB, 0.0f);
        set(MYPAINT_BRUSH_SETTING_SMUDGE, smudge);
        MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(surface_);
        // Every dab passes through here on its way to the surface, to be counted.
        drawDab_ = surface->draw_dab;
        surface->draw_dab = &LibmypaintPainter::countDab;
    }
    ~LibmypaintPainter() {
        mypaint_surface_unref(mypaint_fixed_tiled_surface_interface(surface_));
        mypaint_brush_unref(brush_);
    }
    LibmypaintPainter(const LibmypaintPainter&) = delete;
    LibmypaintPainter& operator=(const LibmypaintPainter&) = delete;

    // A dab every `spacing` times the radius along the path.
    void setSpacing(double spacing) {
        mypaint_brush_set_base_value(brush_, MYPAINT_BRUSH_SETTING_DABS_PER_ACTUAL_RADIUS, float(1.0 / spacing));
    }

    // Paints the recording once; answers the dabs laid. Each sample's time in
    // milliseconds goes into `samples`.
    int64_t paint(std::vector<double>& samples) {
        omp_set_num_threads(1);
        if (__builtin_cpu_supports("avx")) clearUpperVectorHalves();
        MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(surface_);
        dabs_ = 0;
        for (const auto& stroke : benchRecording().strokes()) {
            mypaint_brush_new_stroke(brush_);
            double previous = stroke.empty() ? 0 : stroke.front().time;
            for (const auto& event : stroke) {
                const auto start = std::chrono::steady_clock::now();
                mypaint_surface_begin_atomic(surface);
                (void)mypaint_brush_stroke_to(brush_, surface, float(event.x), float(event.y), float(event.pressure),
                                              float(event.xTilt), float(event.yTilt), event.time - previous);
                MyPaintRectangle changed;
                mypaint_surface_end_atomic(surface, &changed);
                samples.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                previous = event.time;
            }
        }
        return dabs_;
    }

private:
    static int countDab(MyPaintSurface* self, float x, float y, float radius, float r, float g, float b, float opaque,
                        float hardness, float eraser, float aspect, float angle, float lockAlpha, float colorize) {
        ++dabs_;
        return drawDab_(self, x, y, radius, r, g, b, opaque, hardness, eraser, aspect, angle, lockAlpha, colorize);
    }

    static inline MyPaintSurfaceDrawDabFunction drawDab_ = nullptr;
    static inline int64_t dabs_ = 0;
    MyPaintBrush* brush_;
    MyPaintFixedTiledSurface* surface_;
};
