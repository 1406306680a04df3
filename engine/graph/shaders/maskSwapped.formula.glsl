gl_FragColor = vec4(t.rgb, t.a * b.a * inputAlpha);
