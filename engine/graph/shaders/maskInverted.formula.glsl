gl_FragColor = vec4(b.rgb, b.a * (1.0 - t.a * inputAlpha));
