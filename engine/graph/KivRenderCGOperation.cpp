/*
 * Wraps the output's own pixels in a painter and lets a subclass draw into them through
 * drawWithContext. The blend mode and edge settings are not applied by processCPU; a subclass
 * calls the two helpers itself while drawing.
 */
#include "engine/graph/KivRenderCGOperation.h"

#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivUnimplementedMethodError.h"
#include "platform/CGBlendMode.h"

#include <QImage>
#include <QPainter>

void KivRenderCGOperation::processCPU() {
    const StoragePtr& output = outputStorage();
    if (!output || !output->data8()) return;
    const int64_t format = output->format();
    // Formats whose pixels the painter can address: anything else would be
    // written past its rows.
    if (format != KivPixelFormat::OneComponent8 && format != KivPixelFormat::RGBA8) return;
    const int width = output->width();
    const int height = output->height();
    if (width <= 0 || height <= 0) return;
    // QImage uses this memory without copying it, so strokes land directly in the storage, which
    // must stay alive until painting ends. Passing bytesPerRow allows for padded rows.
    QImage bitmap(output->data8(), width, height, output->bytesPerRow(),
                  format == KivPixelFormat::OneComponent8 ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888_Premultiplied);
    QPainter context(&bitmap);
    // Only the starting state: setAntialiasingFromParameters can switch it off again during the
    // drawing.
    context.setRenderHint(QPainter::Antialiasing, true);
    drawWithContext(context);
    context.end();
}

void KivRenderCGOperation::drawWithContext(QPainter&) {
    throw KivUnimplementedMethodError(QStringLiteral("drawWithContext: in %1").arg(className()));
}

void KivRenderCGOperation::setBlendModeFromParameters(QPainter& context) const {
    context.setCompositionMode(compositionModeForCGBlendMode(parameter(KivParameterKey::CGBlendMode).intValue()));
}

void KivRenderCGOperation::setAntialiasingFromParameters(QPainter& context) const {
    context.setRenderHint(QPainter::Antialiasing, !parameter(KivParameterKey::hardEdges).boolValue());
}
