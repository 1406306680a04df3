attribute vec4 position;
uniform float pointSize;
void main() {
    gl_Position = position;
    gl_PointSize = pointSize;
}
