#pragma once

#include "app/shell/MVFormSheet.h"

#include <QString>
#include <QStringList>

class MVHelpWebView;

// The base of the help pages: a form sheet showing the page,
// which is the fixed head (the style sheet), the page's body (htmlString)
// and the fixed foot. Pages are made each time they are opened and go when
// they are closed.
class MVHelpViewController : public MVFormSheet {
public:
    explicit MVHelpViewController(QWidget* parent = nullptr);

    // Builds the page and shows it in the view; at the first showing.
    void viewDidLoad();

    static QString htmlHeadString();
    static QString htmlFootString();
    // The page's body; the base's is a placeholder.
    virtual QString htmlString() const;

    MVHelpWebView* webView() const { return webView_; }

protected:
    // "<h1>" title "</h1><h2>", each line followed by "<br>", then "</h2><hr>".
    static QString sectionHTML(const QString& title, const QStringList& lines);
    // A picture of the help pictures at a fixed height (or, with `byWidth`, width) in points.
    static QString imageHTML(const QString& name, int points, bool byWidth = false);

    void showEvent(QShowEvent* event) override;

private:
    MVHelpWebView* webView_;
    bool loaded_ = false;
};
