#include "platform/MainScreen.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>

namespace {

// 0 means "no override"; a scale is always positive.
std::atomic<double> overrideScale{0.0};

}  // namespace

double MainScreen::scale() {
    const double fixed = overrideScale.load();
    if (fixed > 0.0) return fixed;
    if (qGuiApp == nullptr) return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 1.0;
    const double ratio = screen->devicePixelRatio();
    return ratio > 0.0 ? ratio : 1.0;
}

void MainScreen::setScaleOverride(std::optional<double> scale) {
    overrideScale.store(scale && *scale > 0.0 ? *scale : 0.0);
}
