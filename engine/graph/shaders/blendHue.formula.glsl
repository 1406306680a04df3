B = setLuminosity(b, setSaturation(t, b));
