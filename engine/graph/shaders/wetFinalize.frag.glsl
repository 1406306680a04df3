_TWO_INPUT_HEADER_
uniform highp float wetScaleX;
uniform highp float wetScaleY;
uniform highp float wetAngle;
uniform int unpackInput1;
_HALFPACK_FUNCTIONS_
// The wet content laid through the tip: its colour sampled as a wet dab samples
// it, its alpha times the tip's coverage.
void main() {
    highp vec2 p = (textureCoordinate - 0.5) * vec2(wetScaleX, wetScaleY);
    highp float ca = cos(wetAngle);
    highp float sa = sin(wetAngle);
    highp vec4 w = texture2D(inputImageTexture, vec2(ca * p.x - sa * p.y, sa * p.x + ca * p.y) + 0.5);
    if (unpackInput1 == 1) w = halfUnpack(w);
    gl_FragColor = vec4(w.rgb, w.a * texture2D(inputImageTexture2, textureCoordinate2).r);
}
