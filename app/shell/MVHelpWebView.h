#pragma once

#include <QTextBrowser>

// The page view of the help pages: rich text on the darkest grey, with
// the program's help pictures as its resources. It cannot be zoomed: the
// control wheel, the zoom keys and pinching leave the text as it is.
class MVHelpWebView : public QTextBrowser {
public:
    // Where the pages' pictures are found.
    static const QUrl ResourceBaseURL;  // "qrc:/help/"

    explicit MVHelpWebView(QWidget* parent = nullptr);

    // Shows the page, its relative picture names read from the program's help pictures.
    void loadHTMLString(const QString& html);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};
