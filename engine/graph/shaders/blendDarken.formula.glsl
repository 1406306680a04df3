B = min(b, t);
