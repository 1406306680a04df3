#include "app/menus/MVFilterCatalogue.h"

const std::vector<MVFilterCatalogue::Row>& MVFilterCatalogue::allRows() {
    static const std::vector<Row> rows = [] {
        const char* const table[][2] = {
            {"Blur", "KivBlurSimpleFilter"},
            {"Gaussian Blur...", "KivGaussianBlurFilter"},
            {"Box Blur...", "KivBoxBlurFilter"},
            {"Zoom Blur...", "KivZoomBlurFilter"},
            {"Radial Blur...", "KivRadialBlurFilter"},
            {"Motion Blur...", "KivMotionBlurFilter"},
            {"Pixelize...", "KivPixelizeFilter"},
            {"Surface Blur...", "KivSurfaceBlurFilter"},
            {"Sharpen...", "KivSharpenFilter"},
            {"Unsharp Mask...", "KivUnsharpMaskFilter"},
            {"Sharpen", "KivSharpenSimpleFilter"},
            {"High Pass...", "KivHighPassFilter"},
            {"Edge Detect", "KivEdgeDetectSimpleFilter"},
            {"Edge Detect...", "KivEdgeDetectFilter"},
            {"Twirl...", "KivTwirlFilter"},
            {"Pinch...", "KivPinchFilter"},
            {"Circle Waves...", "KivCircleWavesFilter"},
            {"Polar Coordinates...", "KivPolarCoordinatesFilter"},
            {"Offset...", "KivOffsetFilter"},
            {"Add Noise...", "KivAddNoiseFilter"},
            {"Diffuse...", "KivDiffuseFilter"},
            {"Emboss...", "KivEmbossFilter"},
            {"Bumpmap...", "KivBumpmapFilter"},
            {"Stripes...", "KivStripesFilter"},
            {"Checkerboard...", "KivCheckerboardFilter"},
            {"Vignette...", "KivVignetteFilter"},
            {"Pattern...", "KivPatternizeFilter"},
        };
        std::vector<Row> all;
        for (const auto& [title, uniqId] : table) all.push_back({QString::fromUtf8(title), QString::fromUtf8(uniqId)});
        return all;
    }();
    return rows;
}

QString MVFilterCatalogue::lastFilterName(const QString& lastFilterClass) {
    if (lastFilterClass.isEmpty()) return QStringLiteral("Apply Last Filter");
    for (const Row& row : allRows())
        if (row.uniqId == lastFilterClass) return row.title;
    return QStringLiteral("Uknown Filter");
}

QString MVFilterCatalogue::lastFilterMenuTitle(const QString& lastFilterClass) {
    return lastFilterName(lastFilterClass).remove(QStringLiteral("..."));
}
