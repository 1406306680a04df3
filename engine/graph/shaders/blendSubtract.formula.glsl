B = max(vec3(0.0), b - t);
