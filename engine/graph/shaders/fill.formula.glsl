gl_FragColor = vec4(inputColor, inputAlpha);
