// The tile over a checkerboard of 0.9 and 0.8 grey cells anchored at the
// document's corner; the tile copies are premultiplied, so filtering works on
// premultiplied colour and the colour is divided back before it is mixed.
precision highp float;
varying vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform float viewHeight;
uniform float topSpacing;
uniform float leftSpacing;
uniform float checkerSize;
void main() {
    vec4 colour = texture2D(inputImageTexture, textureCoordinate);
    float cell = floor((gl_FragCoord.x - leftSpacing) / checkerSize) +
                 floor((viewHeight - (gl_FragCoord.y + topSpacing)) / checkerSize);
    float checker = mod(cell, 2.0) < 0.5 ? 0.9 : 0.8;
    vec3 straight = colour.rgb;
    if (colour.a > 0.0) straight = min(colour.rgb / colour.a, vec3(1.0));
    gl_FragColor = vec4(mix(vec3(checker), straight, colour.a), 1.0);
}
