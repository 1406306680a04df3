_IOS_VERSION_precision highp float;_IOS_VERSION_
uniform highp vec3 inputColor;
uniform highp float inputAlpha;
_HALFPACK_FUNCTIONS_
void main() {
    _FILL_FORMULA_
}
