/*
 * Supplies the parent's init with a dab program that can read the framebuffer.
 */
#include "engine/graph/KivDrawMonoFetchOperation.h"

#include "engine/graph/KivDrawShaders.h"

QString KivDrawMonoFetchOperation::fragmentShader() const {
    // The max keeps the tile's alpha from falling; 0.5 becomes about 0.50024.
    return KivDrawShaders::program(QStringLiteral("drawMono.frag"), KivDrawShaders::BottomRead::FramebufferToo,
                                   QStringLiteral("A = max(bottom.a, A) * (1.0 + 1.0 / 2048.0);"));
}
