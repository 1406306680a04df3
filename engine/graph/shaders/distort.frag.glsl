_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform int interpolation;
uniform highp float m00;
uniform highp float m01;
uniform highp float m02;
uniform highp float m10;
uniform highp float m11;
uniform highp float m12;
uniform highp float m20;
uniform highp float m21;
uniform highp float m22;
_FILTER_LOCATIONS_FUNCTIONS_

void main() {
    highp vec2 p = filFragCoordToDocumentLocation(gl_FragCoord.xy);
    highp float w = m20 * p.x + m21 * p.y + m22;
    w = w == 0.0 ? 1.0 : 1.0 / w;
    highp vec2 s = vec2((m00 * p.x + m01 * p.y + m02) * w, (m10 * p.x + m11 * p.y + m12) * w);
    if (interpolation == 0)
        gl_FragColor = filTexture2DAtDocumentLocation(inputImageTexture, s);
    else
        gl_FragColor = filTexture2DInterpolatedAtDocumentLocation(inputImageTexture, s);
}
