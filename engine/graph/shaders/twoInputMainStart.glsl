void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
