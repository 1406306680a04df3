B = vec3(vividLight(b.r, t.r), vividLight(b.g, t.g), vividLight(b.b, t.b));
