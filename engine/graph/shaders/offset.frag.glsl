_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform int offsetX;
uniform int offsetY;
_FILTER_LOCATIONS_FUNCTIONS_

void main() {
    highp vec2 q = floor(filFragCoordToDocumentLocation(gl_FragCoord.xy)) - vec2(float(offsetX), float(offsetY));
    gl_FragColor = filTexture2DAtDocumentLocation(inputImageTexture, q + 0.5);
}
