/*
 * Displays help HTML in a text browser that is closed to zooming. Loading sets the base address
 * and then the text, while the event handlers consume zoom gestures, zoom keys and the control
 * wheel before the browser sees them, and pass everything else on.
 */
#include "app/shell/MVHelpWebView.h"

#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QTextDocument>
#include <QWheelEvent>

// The closing slash matters: a relative name then resolves inside the folder, as in
// qrc:/help/HelpPanIcon.png, and does not replace its last part.
const QUrl MVHelpWebView::ResourceBaseURL = QUrl(QStringLiteral("qrc:/help/"));

MVHelpWebView::MVHelpWebView(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("webView"));
    // A clicked link does not replace the page with another document.
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    setSearchPaths({QStringLiteral(":/help")});
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor::fromRgbF(0.18f, 0.18f, 0.18f));
    colours.setColor(QPalette::Text, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    setPalette(colours);
}

void MVHelpWebView::loadHTMLString(const QString& html) {
    document()->setBaseUrl(ResourceBaseURL);
    setHtml(html);
}

bool MVHelpWebView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture || gesture->gestureType() == Qt::SmartZoomNativeGesture) {
            event->accept();
            return true;
        }
    }
    return QTextBrowser::event(event);
}

void MVHelpWebView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::ZoomIn) || event->matches(QKeySequence::ZoomOut)) {
        // Accepted so that the key does not travel on to the parent widget.
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void MVHelpWebView::wheelEvent(QWheelEvent* event) {
    // With control held the browser would zoom; the page only scrolls.
    if (event->modifiers() & Qt::ControlModifier) {
        event->accept();
        return;
    }
    QTextBrowser::wheelEvent(event);
}
