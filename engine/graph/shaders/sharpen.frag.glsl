_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp vec2 texelStep;
uniform highp float strength;

// The neighbour's colour, pulled towards the centre's by its transparency.
highp vec3 neighbour(highp vec4 centre, highp vec2 offset) {
    highp vec4 n = texture2D(inputImageTexture, textureCoordinate + offset * texelStep);
    return centre.rgb + (n.rgb - centre.rgb) * n.a;
}

void main() {
    highp vec4 centre = texture2D(inputImageTexture, textureCoordinate);
    highp vec3 sum = neighbour(centre, vec2(-1.0, 0.0)) + neighbour(centre, vec2(1.0, 0.0)) +
                     neighbour(centre, vec2(0.0, -1.0)) + neighbour(centre, vec2(0.0, 1.0)) +
                     neighbour(centre, vec2(-1.0, -1.0)) + neighbour(centre, vec2(1.0, -1.0)) +
                     neighbour(centre, vec2(-1.0, 1.0)) + neighbour(centre, vec2(1.0, 1.0));
    highp float wc = 1.0 / (1.0 - strength);
    highp float wn = (1.0 - wc) / 8.0;
    gl_FragColor = vec4(wc * centre.rgb + wn * sum, centre.a);
}
