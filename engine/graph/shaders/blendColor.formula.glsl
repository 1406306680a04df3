B = setLuminosity(b, t);
