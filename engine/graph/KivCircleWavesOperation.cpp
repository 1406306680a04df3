/*
 * Supplies the ring-shaped turn, its parameter names and its program to the centred distortion.
 */
#include "engine/graph/KivCircleWavesOperation.h"

#include <cmath>

void KivCircleWavesOperation::init() {
    KivOperation2::init();
    initWithProgram(QStringLiteral("circleWaves.frag"));
}

const KivCenteredDistortOperation::Names& KivCircleWavesOperation::names() const {
    static const Names names{QStringLiteral("circleWavesCenter"), QStringLiteral("angle"),
                             QStringLiteral("circleWavesWidth"), QStringLiteral("circleWavesHeight"),
                             QStringLiteral("count")};
    return names;
}

bool KivCircleWavesOperation::mapNormalised(double angle, double count, double& nx, double& ny) const {
    const double d = std::sqrt(nx * nx + ny * ny);
    // The negated test also leaves a distance that is not a number alone.
    if (!(d < 1.0)) return false;
    const double fade = (1.0 - d) * (1.0 - d);
    // With count 1, d = 0.25 turns by 0.5625 · angle.
    turn(angle * std::sin(d * 3.14159 * 2.0 * count) * fade, nx, ny);
    return true;
}
