B = blendLum(b) < blendLum(t) ? b : t;
