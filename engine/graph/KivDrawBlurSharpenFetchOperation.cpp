/*
 * Swaps only the program's way of reading the bottom pixels; uniforms and margin are inherited.
 */
#include "engine/graph/KivDrawBlurSharpenFetchOperation.h"

#include "engine/graph/KivDrawShaders.h"

QString KivDrawBlurSharpenFetchOperation::fragmentShader() const {
    return KivDrawShaders::program(QStringLiteral("drawBlurSharpen.frag"),
                                   KivDrawShaders::BottomRead::FramebufferToo);
}
