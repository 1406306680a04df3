B = max(b, t);
