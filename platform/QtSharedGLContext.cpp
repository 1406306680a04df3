/*
 * Builds an OpenGL context in the share group of Qt's global share context, paired with an
 * offscreen surface so that it can be made current without a window. prepareApplication() has to
 * run before the application object exists, as Qt makes the global share context during its
 * start-up. create() stores the context and surface after every step has succeeded; otherwise
 * context_ stays null and description_ holds the reason.
 */
#include "platform/QtSharedGLContext.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

void QtSharedGLContext::prepareApplication() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setVersion(2, 0);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

std::shared_ptr<QtSharedGLContext> QtSharedGLContext::create() {
    std::shared_ptr<QtSharedGLContext> result(new QtSharedGLContext);
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    if (!share) {
        result->description_ = QStringLiteral("Qt: no global share context (Qt::AA_ShareOpenGLContexts not set)");
        return result;
    }
    auto context = std::make_unique<QOpenGLContext>();
    // Set before create(), which is when Qt reads both the requested format and the share context.
    context->setFormat(share->format());
    context->setShareContext(share);
    if (!context->create()) {
        result->description_ = QStringLiteral("Qt: cannot create a shared OpenGL context");
        return result;
    }
    auto surface = std::make_unique<QOffscreenSurface>();
    // The surface takes the format the context really got, which may differ from the requested
    // one, since makeCurrent() needs the two to be compatible.
    surface->setFormat(context->format());
    surface->create();
    const QSurfaceFormat format = context->format();
    result->description_ = QStringLiteral("Qt %1 %2.%3")
                               .arg(context->isOpenGLES() ? QStringLiteral("OpenGL ES") : QStringLiteral("OpenGL"))
                               .arg(format.majorVersion())
                               .arg(format.minorVersion());
    result->context_ = std::move(context);
    result->surface_ = std::move(surface);
    return result;
}

QtSharedGLContext::~QtSharedGLContext() {
    // Released before the members go: surface_ is declared after context_ and so is destroyed
    // first, while the context could still be current on it.
    if (context_ && QOpenGLContext::currentContext() == context_.get()) context_->doneCurrent();
}

bool QtSharedGLContext::makeCurrent() {
    if (!context_) return false;
    if (QOpenGLContext::currentContext() == context_.get()) return true;
    return context_->makeCurrent(surface_.get());
}

void QtSharedGLContext::doneCurrent() {
    if (context_) context_->doneCurrent();
}

bool QtSharedGLContext::isValid() const { return context_ && context_->isValid(); }
