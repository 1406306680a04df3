varying highp vec2 textureCoordinate2;
uniform highp sampler2D inputImageTexture2;
