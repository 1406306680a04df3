_IOS_VERSION_precision highp float;_IOS_VERSION_
void main() {
    gl_FragColor = vec4(0.0);
}
