// The fill factor 0.8 keeps Hard Mix from being a plain threshold.
B = clamp((b + 0.8 * (t - 1.0)) / (1.0 - 0.8), 0.0, 1.0);
