_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform int amount;
_FILTER_LOCATIONS_FUNCTIONS_

void main() {
    highp vec2 q = vec2(filFragCoordToDocumentLocationInt(gl_FragCoord.xy));
    highp float rho = filRandomFloat() * float(amount);
    highp float angle = filRandomFloat2() * 2.0 * 3.14159265;
    // int() truncates towards zero.
    highp vec2 d = rho * vec2(cos(angle), sin(angle)) + 0.5;
    highp vec2 offset = sign(d) * floor(abs(d));
    gl_FragColor = filTexture2DAtDocumentLocation(inputImageTexture, q + offset + 0.5);
}
