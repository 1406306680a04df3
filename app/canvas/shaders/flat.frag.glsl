precision highp float;
uniform vec3 inputColor;
void main() {
    gl_FragColor = vec4(inputColor, 1.0);
}
