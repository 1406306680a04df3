_IOS_VERSION_precision highp float;_IOS_VERSION_
// Every pixel shows the source at its own layer position moved by the field there.
uniform highp sampler2D inputImageTextureAux;
uniform highp sampler2D inputImageTextureAux2;
uniform highp float elastifyScale;
uniform highp vec2 vectorsSize;
uniform int clampedEdges;
uniform int interpolation;
_FILTER_LOCATIONS_FUNCTIONS_
_ELASTIFY_FUNCTIONS_

void main() {
    highp vec2 p = filFragCoordToLayerLocationNorm(gl_FragCoord.xy);
    highp vec2 q = p + elastifyVectorAt(inputImageTextureAux, vectorsSize, p);
    if (interpolation == 1)
        gl_FragColor = filTexture2DInterpolatedAtLayerLocationNorm(inputImageTextureAux2, q, clampedEdges);
    else
        gl_FragColor = filTexture2DAtLayerLocationNorm(inputImageTextureAux2, q, clampedEdges);
}
