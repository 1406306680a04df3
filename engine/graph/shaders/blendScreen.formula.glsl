B = b + t - b * t;
