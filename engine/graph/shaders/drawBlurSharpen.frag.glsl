_TWO_INPUT_HEADER_
uniform int blurOrSharpen;
uniform int textureWidth;
uniform int textureHeight;

highp vec4 premultipliedAt(highp vec2 at) {
    highp vec4 p = texture2D(inputImageTexture, at);
    return vec4(p.rgb * p.a, p.a);
}

// The source blurred or sharpened by a 3 × 3 kernel whose centre weight follows
// the flow, mixed into the source by the tip's coverage.
void main() {_BOTTOM_READ_
    highp float dx = 1.0 / float(textureWidth);
    highp float dy = 1.0 / float(textureHeight);
    highp vec2 c = textureCoordinate;
    highp float w = blurOrSharpen == 1 ? -512.0 + inputAlpha * (-64.0 + 512.0) : 64.0 + inputAlpha * (0.25 - 64.0);
    highp vec4 sum = premultipliedAt(c + vec2(-dx, -dy)) + premultipliedAt(c + vec2(0.0, -dy)) +
                     premultipliedAt(c + vec2(dx, -dy)) + premultipliedAt(c + vec2(-dx, 0.0)) +
                     premultipliedAt(c + vec2(dx, 0.0)) + premultipliedAt(c + vec2(-dx, dy)) +
                     premultipliedAt(c + vec2(0.0, dy)) + premultipliedAt(c + vec2(dx, dy));
    highp vec4 filtered = (w * vec4(bottom.rgb * bottom.a, bottom.a) + sum) / (w + 8.0);
    highp float t = texture2D(inputImageTexture2, textureCoordinate2).r;
    highp float alpha = clamp(bottom.a * (1.0 - t) + filtered.a * t, 0.0, 1.0);
    highp vec3 colour = alpha > 0.0 ? (bottom.rgb * bottom.a * (1.0 - t) + filtered.rgb * t) / alpha : bottom.rgb;
    // Sharpening overshoots: the result is kept to what a pixel can hold.
    gl_FragColor = vec4(clamp(colour, 0.0, 1.0), alpha);
}
