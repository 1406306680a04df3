B = max(vec3(0.0), t + b - 1.0);
