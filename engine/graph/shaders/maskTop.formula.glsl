gl_FragColor = vec4(b.rgb, t.a);
