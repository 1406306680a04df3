B = vec3(divide(b.r, t.r), divide(b.g, t.g), divide(b.b, t.b));
