B = mix(min(b, 2.0 * t), max(b, 2.0 * (t - 0.5)), step(0.5, t));
