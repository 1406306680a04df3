/*
 * Shows a help page in a sheet. The first show event joins the fixed head, the body supplied by
 * the derived page and the fixed foot, and gives the whole to the web view; later show events keep
 * what was loaded. The section and picture helpers are what derived pages build their body from.
 */
#include "app/shell/MVHelpViewController.h"

#include "app/shell/MVHelpWebView.h"


MVHelpViewController::MVHelpViewController(QWidget* parent)
    : MVFormSheet(QStringLiteral("Help"), parent), webView_(new MVHelpWebView) {
    // Closing deletes the sheet, so it has to be created with new, and a plain pointer to it must
    // not be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(960, 720);
    setContentView(webView_);
}

void MVHelpViewController::showEvent(QShowEvent* event) {
    MVFormSheet::showEvent(event);
    // Loading waits for the first showing because a virtual call from the constructor would reach
    // this class's htmlString(), not the derived page's.
    if (!loaded_) viewDidLoad();
}

void MVHelpViewController::viewDidLoad() {
    loaded_ = true;
    webView_->loadHTMLString(htmlHeadString() + htmlString() + htmlFootString());
}

QString MVHelpViewController::htmlHeadString() {
    return QStringLiteral(
        "<html><head><meta name=\"viewport\" content=\"width=device-width\" /><style>"
        "body {font-family: 'KohinoorDevanagari-Light';font-size: 16;color: rgb(240, 240, 240);}"
        "h1 {font-family: 'KohinoorDevanagari-Semibold';font-size: 16;color: rgb(240, 240, 240);margin-top: 16;"
        "margin-bottom: 0;font-weight: normal;}"
        "h2 {font-family: 'KohinoorDevanagari-Light';font-size: 16;color: rgb(240, 240, 240);margin-top: 0;"
        "margin-bottom: 20;font-weight: normal;}"
        "hr {border: 0;height: 1;background: #ddd;}"
        "</style></head><body>");
}

QString MVHelpViewController::htmlFootString() { return QStringLiteral("</body></html>"); }

QString MVHelpViewController::htmlString() const { return QStringLiteral("Abc def"); }

QString MVHelpViewController::sectionHTML(const QString& title, const QStringList& lines) {
    QString html = QStringLiteral("<h1>") + title + QStringLiteral("</h1><h2>");
    for (const QString& line : lines) html += line + QStringLiteral("<br>");
    return html + QStringLiteral("</h2><hr>");
}

QString MVHelpViewController::imageHTML(const QString& name, int points, bool byWidth) {
    // With 53 points and byWidth the attribute reads width="53", otherwise height="53".
    return QStringLiteral("<img src=\"%1\" %2=\"%3\">").arg(name, byWidth ? "width" : "height").arg(points);
}
