/*
 * Gives the centred distortion base its shader, its parameter names and the radial mapping, which
 * scales a normalised position by a factor of its distance alone.
 */
#include "engine/graph/KivPinchOperation.h"

#include <cmath>

void KivPinchOperation::init() {
    KivOperation2::init();
    initWithProgram(QStringLiteral("pinch.frag"));
}

const KivCenteredDistortOperation::Names& KivPinchOperation::names() const {
    static const Names names{QStringLiteral("pinchCenter"), QStringLiteral("amount"), QStringLiteral("pinchWidth"),
                             QStringLiteral("pinchHeight")};
    return names;
}

bool KivPinchOperation::mapNormalised(double exponent, double, double& nx, double& ny) const {
    const double d = std::sqrt(nx * nx + ny * ny);
    // The negated test refuses NaN as well as the rim and beyond, leaving nx and ny untouched.
    if (!(d < 1.0)) return false;
    // At the centre the factor is 0 raised to a negative power: the centre samples itself.
    if (d == 0.0) {
        nx = ny = 0.0;
        return true;
    }
    // With d = 0.5 and exponent 1, f is about 1.414, so the sample lies at about 0.707.
    const double f = std::pow(std::sin(1.570795 * d), -exponent);
    nx *= f;
    ny *= f;
    return true;
}
