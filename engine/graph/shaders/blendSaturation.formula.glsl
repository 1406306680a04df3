B = mix(vec3(blendLum(b)), b, 5.0 * blendSat(t));
