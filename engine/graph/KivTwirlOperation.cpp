/*
 * Plugs a twirl into the centred distortion base: a shader program, the parameter names and the
 * mapping of one point.
 */
#include "engine/graph/KivTwirlOperation.h"

#include <cmath>

void KivTwirlOperation::init() {
    KivOperation2::init();
    initWithProgram(QStringLiteral("twirl.frag"));
}

const KivCenteredDistortOperation::Names& KivTwirlOperation::names() const {
    static const Names names{QStringLiteral("twirlCenter"), QStringLiteral("angle"), QStringLiteral("twirlWidth"),
                             QStringLiteral("twirlHeight")};
    return names;
}

bool KivTwirlOperation::mapNormalised(double angle, double, double& nx, double& ny) const {
    const double m = 1.0 - std::sqrt(nx * nx + ny * ny);
    // Written negated so that NaN is refused along with points beyond the rim, both left
    // unchanged. At distance 0.5, m is 0.5 and the turn a quarter of the angle.
    if (!(m >= 0.0)) return false;
    turn(angle * m * m, nx, ny);
    return true;
}
