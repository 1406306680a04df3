precision mediump float;
varying vec2 textureCoordinate;
uniform sampler2D drawable;
void main() {
    gl_FragColor = texture2D(drawable, textureCoordinate);
}
