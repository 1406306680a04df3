B = setLuminosity(t, b);
