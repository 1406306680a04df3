_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform highp float inputAlpha;
uniform int forceOpaqueTop;
uniform int resultMode;
void main() {
    highp vec4 top = texture2D(inputImageTexture, textureCoordinate);
    highp float a = forceOpaqueTop == 1 ? 1.0 : top.a;
    gl_FragColor = vec4(top.rgb, resultMode == 2 ? 1.0 : a * inputAlpha);
}
