_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
uniform highp float inputAlpha;
