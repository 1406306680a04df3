B = vec3(colorDodge(b.r, t.r), colorDodge(b.g, t.g), colorDodge(b.b, t.b));
