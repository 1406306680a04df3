B = b * t;
