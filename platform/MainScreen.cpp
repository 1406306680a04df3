#include "platform/MainScreen.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>

namespace {

// 0 means "no override"; a scale is always positive.
std::atomic<double> overrideScale{0.0};
std::atomic<double> overridePointsPerInch{0.0};
std::atomic<double> overrideFramesPerSecond{0.0};

// The override when set, else the primary screen's value when it is positive, else the fallback.
double screenValue(const std::atomic<double>& fixed, double fallback, double (*read)(const QScreen&)) {
    const double value = fixed.load();
    if (value > 0.0) return value;
    if (qGuiApp == nullptr) return fallback;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return fallback;
    const double measured = read(*screen);
    return measured > 0.0 ? measured : fallback;
}

}  // namespace

double MainScreen::scale() {
    return screenValue(overrideScale, 1.0, [](const QScreen& screen) { return screen.devicePixelRatio(); });
}

void MainScreen::setScaleOverride(std::optional<double> scale) {
    overrideScale.store(scale && *scale > 0.0 ? *scale : 0.0);
}

double MainScreen::pointsPerInch() {
    // Qt gives the density of the screen's logical (point) geometry.
    return screenValue(overridePointsPerInch, 96.0, [](const QScreen& screen) { return screen.physicalDotsPerInch(); });
}

void MainScreen::setPointsPerInchOverride(std::optional<double> pointsPerInch) {
    overridePointsPerInch.store(pointsPerInch && *pointsPerInch > 0.0 ? *pointsPerInch : 0.0);
}

double MainScreen::maximumFramesPerSecond() {
    return screenValue(overrideFramesPerSecond, 60.0, [](const QScreen& screen) { return screen.refreshRate(); });
}

void MainScreen::setMaximumFramesPerSecondOverride(std::optional<double> framesPerSecond) {
    overrideFramesPerSecond.store(framesPerSecond && *framesPerSecond > 0.0 ? *framesPerSecond : 0.0);
}
