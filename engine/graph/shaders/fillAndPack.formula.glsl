gl_FragColor = halfPack(vec4(inputColor, inputAlpha));
