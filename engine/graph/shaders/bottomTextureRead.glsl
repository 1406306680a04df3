    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
