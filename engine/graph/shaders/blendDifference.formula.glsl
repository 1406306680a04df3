B = abs(b - t);
