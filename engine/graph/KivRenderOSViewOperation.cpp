/*
 * Lets a platform view paint straight into the output buffer's RAM through a painter laid over
 * that memory, then updates the buffer's plain-colour record and alpha form, leaving an output
 * without RAM pixels or in another format untouched.
 */
#include "engine/graph/KivRenderOSViewOperation.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "platform/OSView.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>

void KivRenderOSViewOperation::renderOSView(OSView& view, CGAffineTransform withTransform) {
    const StoragePtr& output = outputStorage();
    // Only four-byte pixels can be addressed as RGBA.
    if (!output || !output->data8() || output->format() != KivPixelFormat::RGBA8) return;
    const CGPoint origin = output->rectInDocumentSpace().origin;
    const CGRect pixels = output->rectInPixels();
    // The smaller of the pixel rectangle and the allocated size counts, so that painting stays
    // inside the buffer's memory.
    const int width = std::min(int(pixels.size.width), output->width());
    const int height = std::min(int(pixels.size.height), output->height());
    if (width > 0 && height > 0) {
        QImage bitmap(output->data8(), width, height, output->bytesPerRow(), QImage::Format_RGBA8888_Premultiplied);
        QPainter context(&bitmap);
        context.setRenderHint(QPainter::SmoothPixmapTransform, true);
        context.translate(-origin.x, -origin.y);
        const CGAffineTransform& t = withTransform;
        // Combining makes this transform act before the translation: with origin (10, 20) and a
        // transform that shifts 15 across, the view's point (0, 0) lands at (5, -20).
        context.setWorldTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
        view.renderInContext(context);
        context.end();
    }
    output->updatePlainColor();
    // The painter left colour multiplied by alpha, so this has to follow the drawing.
    output->removePremultiplication();
}
