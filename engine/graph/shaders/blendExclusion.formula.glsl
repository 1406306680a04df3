B = b + t - 2.0 * b * t;
