/*
 * Checks the help pages on two levels: the HTML string a page holds, searched with regular
 * expressions for its headings and pictures, and the page as its web view shows it, with loaded
 * images, scrolling and closing. The shown pages are real windows, so those tests wait for
 * exposure before they go on.
 */
#include "app/shell/MVFAQViewController.h"
#include "app/shell/MVGetStartedViewController.h"
#include "app/shell/MVHelpViewController.h"
#include "app/shell/MVHelpWebView.h"

#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Gives the first group of each match in the order of the page, which lets the callers compare
// sequences; a pattern without a group would yield empty strings.
QStringList captured(const QString& html, const QString& pattern) {
    QStringList found;
    const QRegularExpression expression(pattern);
    for (auto match = expression.globalMatch(html); match.hasNext();) found << match.next().captured(1);
    return found;
}

// The lazy `.*?` stops at the nearest closing tag; a greedy one would join all headings on a line
// into one title.
QStringList titles(const MVHelpViewController& page) { return captured(page.htmlString(), "<h1>(.*?)</h1>"); }

// Every picture the page names, as its view loads it.
void expectEveryPictureLoads(MVHelpViewController& page) {
    const QStringList pictures = captured(page.htmlString(), "<img src=\"([^\"]+)\"");
    // Without this a page naming no pictures would pass, as the loop would have nothing to check.
    ASSERT_FALSE(pictures.isEmpty());
    for (const QString& name : pictures) {
        SCOPED_TRACE(name.toStdString());
        // Asked through the view's document, so the name is resolved the way it is for display.
        // The result may hold an image or a pixmap, and only both being null counts as a failure.
        const QVariant loaded = page.webView()->document()->resource(QTextDocument::ImageResource, QUrl(name));
        EXPECT_FALSE(loaded.value<QImage>().isNull() && loaded.value<QPixmap>().isNull());
    }
}

TEST(MVHelpViewControllerTest, GetStartedHoldsTheDesktopsSectionsInOrderWithItsPicturesFromTheResources) {
    // Made on the heap because closing deletes it; the QPointer turns null when that happens.
    QPointer<MVGetStartedViewController> page = new MVGetStartedViewController;
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    const QStringList expected{"Canvas gestures",        "Top toolbar",      "Options bar",    "Left toolbar - tools",
                               "Right toolbar - colors", "Document browser", "Open documents", "Layers",
                               "Preset editors",         "Guidelines",       "Shortcuts"};
    EXPECT_EQ(titles(*page), expected);
    // The list is searched for whole titles, so "Left toolbar - tools" does not count as a hit.
    EXPECT_FALSE(titles(*page).contains("Tools"));
    // The page as shown: head, body, foot.
    const QString shown = page->webView()->toPlainText();
    EXPECT_TRUE(shown.contains("Shortcuts"));
    EXPECT_TRUE(shown.contains("Ctrl+Shift+Z"));
    expectEveryPictureLoads(*page);
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    // Deletion on close is only posted, and no event loop is running to carry it out, so it is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

TEST(MVHelpViewControllerTest, TheFAQAsksItsQuestionsInOrderAndShowsItsToolIcons) {
    MVFAQViewController page;
    // This page lives on the stack, where deletion on close would free memory that was never
    // allocated.
    page.setAttribute(Qt::WA_DeleteOnClose, false);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QStringList questions = titles(page);
    ASSERT_EQ(questions.size(), 22);
    EXPECT_EQ(questions.first(), "Which tool is the main drawing/painting tool?");
    EXPECT_EQ(questions[8], "Where is Redo button?");
    EXPECT_EQ(questions.last(), "How to perform 'Save As...' action?");
    expectEveryPictureLoads(page);
}

TEST(MVHelpViewControllerTest, APageIsFramedByTheStyleSheetHeadAndTheFoot) {
    MVHelpViewController page;
    // The plain page's string is the bare body: head and foot are not part of htmlString.
    EXPECT_EQ(page.htmlString(), "Abc def");
    const QString head = MVHelpViewController::htmlHeadString();
    EXPECT_TRUE(head.startsWith("<html><head><meta name=\"viewport\" content=\"width=device-width\" /><style>body {"));
    EXPECT_TRUE(head.endsWith("}</style></head><body>"));
    EXPECT_EQ(MVHelpViewController::htmlFootString(), "</body></html>");
}

TEST(MVHelpViewControllerTest, ThePageScrollsButCannotBeZoomed) {
    MVGetStartedViewController page;
    page.setAttribute(Qt::WA_DeleteOnClose, false);
    // Kept small so that the text is longer than the view; otherwise the scroll bar would have no
    // range to move in.
    page.resize(500, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    MVHelpWebView* view = page.webView();
    const double size = view->font().pointSizeF();
    const QPoint middle = view->viewport()->rect().center();
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        // An angle of -120 is one notch of a common wheel, turned towards the user, which scrolls
        // down.
        QWheelEvent event(middle, view->viewport()->mapToGlobal(middle), {}, {0, -120}, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    wheel(Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->font().pointSizeF(), size);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    // The same event without Ctrl must scroll, which proves that the earlier ones did reach the
    // view and were not simply lost.
    wheel(Qt::NoModifier);
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
}

}  // namespace
