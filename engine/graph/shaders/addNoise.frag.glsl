_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp float amount;
uniform int color;
_FILTER_LOCATIONS_FUNCTIONS_

void main() {
    highp vec4 c = filTexture2DAtDocumentLocation(inputImageTexture, filFragCoordToDocumentLocation(gl_FragCoord.xy));
    highp float r = 2.0 * filRandomFloat() - 1.0;
    highp vec3 n = color == 1 ? vec3(r, 2.0 * filRandomFloat2() - 1.0, 2.0 * filRandomFloat3() - 1.0) : vec3(r);
    gl_FragColor = vec4(clamp(c.rgb + n * amount, 0.0, 1.0), c.a);
}
