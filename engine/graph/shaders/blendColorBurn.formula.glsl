B = vec3(colorBurn(b.r, t.r), colorBurn(b.g, t.g), colorBurn(b.b, t.b));
