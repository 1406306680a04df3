B = min(vec3(1.0), b + t);
