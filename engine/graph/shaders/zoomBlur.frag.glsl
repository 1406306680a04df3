_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp vec2 center;
uniform highp float radius;
_FILTER_LOCATIONS_FUNCTIONS_
_BLUR_SAMPLING_FUNCTIONS_

void main() {
    highp vec2 v = blurFragmentDocumentPosition() - center;
    highp float distance = length(v);
    highp float longerSide = max(float(max(imageWidth, imageHeight)), 1.0);
    // The streak points at the centre and grows with the distance from it.
    highp vec2 direction = distance > 0.0 ? v / distance : vec2(0.0);
    gl_FragColor = blurStreak(inputImageTexture, blurFragmentLevelPosition(), direction,
                              distance / longerSide * radius);
}
