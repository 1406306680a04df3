B = mix(max(b + 2.0 * t - 1.0, vec3(0.0)), min(b + 2.0 * (t - 0.5), vec3(1.0)), step(0.5, t));
