// The drawable, one texel per pixel, over the whole widget.
attribute vec2 position;
varying vec2 textureCoordinate;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    textureCoordinate = position * 0.5 + 0.5;
}
