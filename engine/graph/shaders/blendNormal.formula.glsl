B = t;
