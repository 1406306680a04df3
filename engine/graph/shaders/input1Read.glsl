    _NOTFETCH_VERSION_highp vec4 b = texture2D(inputImageTexture, textureCoordinate);_NOTFETCH_VERSION_
    _FETCH_VERSION_highp vec4 b = gl_LastFragData[0];_FETCH_VERSION_
