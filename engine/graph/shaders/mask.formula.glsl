gl_FragColor = vec4(b.rgb, b.a * t.a * inputAlpha);
