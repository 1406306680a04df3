_ONE_INPUT_HEADER_
_SECOND_INPUT_HEADER_
uniform int lockAlpha;
uniform int unpackInput2;
_HALFPACK_FUNCTIONS_
void main() {
_INPUT_1_READ_
    highp vec4 t = texture2D(inputImageTexture2, textureCoordinate2);
    if (unpackInput2 == 1) {
        t = halfUnpack(t);
        // The packing holds a value to a step of 1 / 61438 and brings it back
        // up to a step off, which a layer of half floats tells apart. Where
        // every channel of input 1 lies within two steps of input 2, the
        // stroke left the pixel as the packed copy took it: input 1 keeps its
        // bits. A change that small is below what the packed copy can hold.
        highp vec4 apart = abs(t - b);
        if (max(max(apart.r, apart.g), max(apart.b, apart.a)) <= kivHalfN / 1024.0) t = b;
    }
    if (lockAlpha == 1) t.a = b.a;
    gl_FragColor = t;
}
