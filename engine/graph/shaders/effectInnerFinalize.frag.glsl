_TWO_INPUT_HEADER_
uniform sampler2D inputImageTextureAux;
uniform highp vec3 inputColor;
uniform highp vec3 inputColor2;
uniform int reversed;
uniform int patternMono;
uniform int patternWidth;
uniform int patternHeight;
uniform highp float patternScale;
uniform int tileOriginXDocSpace;
uniform int tileOriginYDocSpace;
uniform int tileSizeDocSpace;

void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    if (reversed == 1) {
        gl_FragColor = vec4(inputColor.rgb, 1.0 - bottom.a);
    } else if (reversed == 2) {
        if (patternWidth > 0) {
            // The pattern is anchored to the document and repeats without its border.
            highp vec2 p = textureCoordinate * float(tileSizeDocSpace) +
                           vec2(float(tileOriginXDocSpace), float(tileOriginYDocSpace));
            if (patternScale > 1.0) p += (patternScale - 1.0) / 2.0;
            highp vec2 size = vec2(float(patternWidth), float(patternHeight));
            highp vec2 q = mod(p / patternScale, size - 2.0);
            highp vec4 texel = texture2D(inputImageTextureAux, (q + 1.0) / size);
            if (patternMono == 1) {
                gl_FragColor = vec4(texel.rrr, 1.0);
            } else {
                gl_FragColor = texel.a > 0.0 ? vec4(texel.rgb / texel.a, texel.a) : vec4(0.0);
            }
        } else {
            gl_FragColor = vec4(inputColor.rgb, 1.0);
        }
    } else if (reversed == 3) {
        gl_FragColor = vec4(inputColor.rgb, max(bottom.a, top.a));
    } else if (reversed == 4) {
        if (bottom.r > 0.0) {
            gl_FragColor = vec4(inputColor2.rgb, bottom.r);
        } else if (bottom.g > 0.0) {
            gl_FragColor = vec4(inputColor.rgb, bottom.g);
        } else {
            gl_FragColor = vec4(0.0);
        }
    } else {
        gl_FragColor = vec4(inputColor.rgb, bottom.a);
    }
}
