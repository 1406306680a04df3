/*
 * Runs the hue, saturation and lightness change as a fragment shader. init() registers the three
 * uniforms and installs the program, and setUniforms() copies the operation's parameters into
 * them. One list of names serves both steps, so each entry must match a uniform in the shader text
 * and the key under which the parameter was set.
 */
#include "engine/adjustments/KivHueSaturationOperation.h"

#include "engine/graph/KivOperationShaders.h"

namespace {

// Built on first use and kept, so the returned reference stays valid and does not depend on the
// order in which globals are initialised.
const QStringList& names() {
    static const QStringList all{QStringLiteral("hue"), QStringLiteral("saturation"), QStringLiteral("lightness")};
    return all;
}

// The exact comparisons with mx hold because mx is a copy of one of the channels. For the pixel
// (1, 0.5, 0), delta is 1, l is 0.5 and s is 1; dB − dG is 0.6667 − 0.5833, so h is 0.0833 of a
// turn, or 30 degrees. A grey pixel skips that block, which avoids dividing by a delta of 0.
const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform highp float hue;
uniform highp float saturation;
uniform highp float lightness;

highp float channel(highp float f1, highp float f2, highp float x) {
    if (x < 0.0)
        x += 1.0;
    else if (x > 1.0)
        x -= 1.0;
    if (6.0 * x < 1.0) return f1 + (f2 - f1) * 6.0 * x;
    if (2.0 * x < 1.0) return f2;
    if (3.0 * x < 2.0) return f1 + (f2 - f1) * (2.0 / 3.0 - x) * 6.0;
    return f1;
}

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp float mn = min(min(p.r, p.g), p.b);
    highp float mx = max(max(p.r, p.g), p.b);
    highp float delta = mx - mn;
    highp float l = (mx + mn) / 2.0;
    highp float h = 0.0;
    highp float s = 0.0;
    if (delta > 0.0) {
        s = l < 0.5 ? delta / (mx + mn) : delta / (2.0 - mx - mn);
        highp float dR = ((mx - p.r) / 6.0 + delta / 2.0) / delta;
        highp float dG = ((mx - p.g) / 6.0 + delta / 2.0) / delta;
        highp float dB = ((mx - p.b) / 6.0 + delta / 2.0) / delta;
        if (p.r == mx)
            h = dB - dG;
        else if (p.g == mx)
            h = 1.0 / 3.0 + dR - dB;
        else
            h = 2.0 / 3.0 + dG - dR;
        if (h < 0.0)
            h += 1.0;
        else if (h > 1.0)
            h -= 1.0;
    }
    h += hue;
    s = saturation < 0.0 ? s * (saturation + 1.0) : s + (1.0 - s) * saturation;
    highp vec3 c = vec3(l);
    if (s != 0.0) {
        highp float f2 = l < 0.5 ? l * (1.0 + s) : (l + s) - s * l;
        highp float f1 = 2.0 * l - f2;
        c = vec3(channel(f1, f2, h + 1.0 / 3.0), channel(f1, f2, h), channel(f1, f2, h - 1.0 / 3.0));
    }
    c = lightness < 0.0 ? c * (lightness + 1.0) : c + (1.0 - c) * lightness;
    gl_FragColor = vec4(c, p.a);
}
)";

}  // namespace

void KivHueSaturationOperation::init() {
    KivOperation2::init();
    for (const QString& name : names()) addUniform(name);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivHueSaturationOperation::setUniforms() {
    KivOperation2::setUniforms();
    for (const QString& name : names()) setUniformFloat(parameter(name).floatValue(), name);
}
