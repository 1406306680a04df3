_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform highp float inputAlpha;
_NOISE_FUNCTIONS_
void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp float a = p.a * inputAlpha;
    if (a > 0.0) a = a >= noiseRand(textureCoordinate) ? 1.0 : 0.0;
    gl_FragColor = vec4(p.rgb, a);
}
