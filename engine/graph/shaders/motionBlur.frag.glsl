_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp float angle;
uniform highp float radius;
_FILTER_LOCATIONS_FUNCTIONS_
_BLUR_SAMPLING_FUNCTIONS_

void main() {
    // Angle 0 streaks along the document's y axis.
    highp vec2 direction = vec2(sin(-angle), cos(-angle));
    gl_FragColor = blurStreak(inputImageTexture, blurFragmentLevelPosition(), direction, radius / 2.0);
}
