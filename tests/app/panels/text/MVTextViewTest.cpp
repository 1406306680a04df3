// The text editing view over a real text tool's settings: its selection kept
// in UTF-16 units, typing by key and input method events, the carried
// superscript, its bar, and its place and scale.
#include "FontPickerFixtures.h"

#include "app/controls/MVArrayNavController.h"
#include "app/panels/text/MVFontKeyboardView.h"
#include "app/panels/text/MVFontPopUpButton.h"
#include "app/panels/text/MVTextEditor.h"
#include "app/panels/text/MVTextView.h"
#include "app/panels/text/MVTextViewDelegate.h"
#include "engine/text/KivTextAttribute.h"

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>

namespace {

using fontpickerfixtures::FontPickerTest;
using Range = KivTextTool::Range;

// Keeps what the view reports, in order, so that a test can check how often a report came as well
// as its content. An edit that should be silent leaves the list of texts empty, and an edit that
// should arrive whole leaves one entry.
class RecordingDelegate : public MVTextViewDelegate {
public:
    void doneTapped() override { ++dones; }
    void cancelTapped() override { ++cancels; }
    void textDidChange(const AttributedString& text) override { texts.push_back(text); }
    void textSelectionDidChange(Range range) override { selections.push_back(range); }
    int dones = 0;
    int cancels = 0;
    std::vector<AttributedString> texts;
    std::vector<Range> selections;
};

// Builds text with one 20-point font run over its full length. An empty string gets no run at all,
// since there is no character for it to cover.
AttributedString plain(const QString& text) {
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = int(text.size());
    range.format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(QStringLiteral("DejaVuSans"), 20));
    return AttributedString{text, text.isEmpty() ? QList<QTextLayout::FormatRange>{} : QList{range}};
}

// Ranges may overlap, and a later one that has the attribute wins over an earlier one. The end is
// exclusive: a range at 1 of length 1 covers index 1 but not 2. Without a match the result is an
// invalid variant, which toInt() turns into 0.
QVariant attributeAt(const AttributedString& text, qsizetype index, int attribute) {
    QVariant value;
    for (const auto& range : text.attributes)
        if (index >= range.start && index < range.start + range.length && range.format.hasProperty(attribute))
            value = range.format.property(attribute);
    return value;
}

// The view is bound to the tool's properties, reports to the recorder and starts at 40, 120 with
// scale 1. It is shown without the focus; tests that type or select call focus() first, because
// the view answers differently with the focus and without it.
class MVTextViewTest : public FontPickerTest {
protected:
    void SetUp() override {
        FontPickerTest::SetUp();
        view = new MVTextView(&window, properties());
        view->setTextDelegate(delegate);
        view->setTextualSize(QSizeF(400, 0));
        view->updateFrame(QRectF(40, 120, 400, 80), QSizeF(1, 1));
        view->show();
        QApplication::processEvents();
    }
    void focus() {
        window.activateWindow();
        // Qt gives the keyboard focus to a widget of the active window, so the window is made
        // active explicitly and not left to the window system to activate.
        QApplication::setActiveWindow(&window);
        view->becomeFirstResponder();
        QApplication::processEvents();
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    MVTextView* view = nullptr;
};

TEST_F(MVTextViewTest, AnEmptyTextCountsAsAllSelected) {
    focus();
    EXPECT_TRUE(view->isSelectedAll());
    view->updateSelButton();
    // The caret 0+0 spans the whole of an empty text, so the button already offers the opposite
    // step.
    EXPECT_EQ(view->selButton()->text(), "Deselect");
    QTest::mouseClick(view->selButton(), Qt::LeftButton);
    // Deselecting leaves a caret and not a missing range.
    EXPECT_EQ(view->selectedRange(), (Range{0, 0}));
    view->setAttributedText(plain("abc"));
    // A caret after the first of three characters is not the whole text, so the button changes its
    // title on the selection change alone, without another call to update it.
    view->setSelectedRange(Range{1, 0});
    EXPECT_EQ(view->selButton()->text(), "Select All");
    QTest::mouseClick(view->selButton(), Qt::LeftButton);
    EXPECT_EQ(view->selectedRange(), (Range{0, 3}));
    EXPECT_EQ(view->selButton()->text(), "Deselect");
}

TEST_F(MVTextViewTest, WithoutTheFocusTheSelectionIsTheOneSavedAndShownAsABand) {
    view->setAttributedText(plain("Hello world"));
    focus();
    view->setSelectedRange(Range{6, 5});
    ASSERT_TRUE(view->resignFirstResponder());
    // Whatever the editor reports now, the saved range stands.
    {
        // With the signals blocked the view does not hear that the cursor went to 0, so the
        // editor's cursor and the saved range now disagree on purpose.
        const QSignalBlocker quiet(view->editor());
        QTextCursor cursor = view->editor()->textCursor();
        cursor.setPosition(0);
        view->editor()->setTextCursor(cursor);
    }
    EXPECT_EQ(view->selectedRange(), (Range{6, 5}));
    // The band is an extra selection of the editor, which is painted over the text and is not
    // stored as a format in the document.
    ASSERT_EQ(view->editor()->extraSelections().size(), 1);
    EXPECT_EQ(view->editor()->extraSelections()[0].format.background().color(), MVTextView::highlightColor());
    EXPECT_EQ(view->attributedText().string, "Hello world") << "the band is not part of the text";
    focus();
    EXPECT_TRUE(view->editor()->extraSelections().isEmpty());
    // Restoring puts the saved 6+5 back into the editor, whose own cursor was last moved to 0.
    view->restoreSelectedRange();
    EXPECT_EQ(view->selectedRange(), (Range{6, 5}));
}

TEST_F(MVTextViewTest, TypingCarriesTheSuperscriptOfTheCharacterBefore) {
    AttributedString text = plain("x2");
    // This run overlaps the font run and covers the "2" alone, so the "x" has no superscript of
    // its own.
    QTextLayout::FormatRange raised;
    raised.start = 1;
    raised.length = 1;
    raised.format.setProperty(KivTextAttribute::Superscript, 1);
    text.attributes << raised;
    view->setAttributedText(text);
    focus();
    // The caret is at the end, so the "3" becomes index 2 and takes its superscript from index 1.
    view->setSelectedRange(Range{2, 0});
    QTest::keyClicks(view->editor(), "3");
    const AttributedString after = view->attributedText();
    ASSERT_EQ(after.string, "x23");
    EXPECT_EQ(attributeAt(after, 2, KivTextAttribute::Superscript).toInt(), 1);
    // At the start the first character's value (none: 0) is taken.
    view->setSelectedRange(Range{0, 0});
    QTest::keyClicks(view->editor(), "a");
    EXPECT_EQ(attributeAt(view->attributedText(), 0, KivTextAttribute::Superscript).toInt(), 0);
    // An empty text carries nothing over.
    view->setAttributedText(AttributedString{});
    view->fixCustomTextAttributes();
    EXPECT_FALSE(view->typingAttributes().contains(KivTextAttribute::Superscript));
}

TEST_F(MVTextViewTest, CaretsAndSelectionsNeverSplitASurrogatePair) {
    view->setAttributedText(plain(QStringLiteral("a🙂b")));
    focus();
    // In UTF-16 units the "a" is 0, the emoji 1 and 2, and the "b" 3. Position 2 lies between the
    // halves, so the caret moves back to 1.
    view->setSelectedRange(Range{2, 0});
    EXPECT_EQ(view->selectedRange(), (Range{1, 0}));
    view->setSelectedRange(Range{2, 2});
    // The asked range runs from 2 to 4. Its start moves back to 1 while its end, already on a
    // boundary, stays at 4, which makes the length 3.
    EXPECT_EQ(view->selectedRange(), (Range{1, 3}));
    // Typed as two key events, one per half, the emoji arrives whole.
    view->setSelectedRange(Range{4, 0});
    const QString emoji = QStringLiteral("🙂");
    // The first half cannot be inserted when it arrives; it has to wait for the second, or the
    // text would for a moment hold a broken pair.
    for (const QChar half : emoji) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(half));
        QApplication::sendEvent(view->editor(), &press);
    }
    // A half arriving alone is dropped.
    QKeyEvent lone(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0xDE42)));
    QApplication::sendEvent(view->editor(), &lone);
    QInputMethodEvent halfCommit;
    // Here a first half is followed by an ordinary letter in one commit: the half is dropped and
    // the "c" stays.
    halfCommit.setCommitString(QString(QChar(0xD83D)) + "c");
    QApplication::sendEvent(view->editor(), &halfCommit);
    EXPECT_EQ(view->attributedText().string, QStringLiteral("a🙂b🙂c"));
    // Checks each report and not just the final text: a report sent between the two halves would
    // show up here, as removing lone surrogates would change it.
    for (const AttributedString& reported : delegate->texts)
        EXPECT_EQ(MVTextDocumentConverter::withoutLoneSurrogates(reported.string), reported.string);
}

TEST_F(MVTextViewTest, InputMethodPreeditIsNoEditAndItsCommitIsOne) {
    view->setAttributedText(plain("caf"));
    focus();
    view->setSelectedRange(Range{3, 0});
    // Setting the text and the caret may already have been reported, so the list is emptied to
    // count the input method's reports alone.
    delegate->texts.clear();
    QInputMethodEvent preedit(QStringLiteral("e"), {});
    QApplication::sendEvent(view->editor(), &preedit);
    // Each pre-edit replaces the one before, so after this the "e" of the first is gone and the
    // commit below stands alone.
    QInputMethodEvent dead(QStringLiteral("´e"), {});
    QApplication::sendEvent(view->editor(), &dead);
    EXPECT_TRUE(delegate->texts.empty()) << "a pre-edit is not in the text";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("é"));
    QApplication::sendEvent(view->editor(), &commit);
    ASSERT_EQ(delegate->texts.size(), 1u);
    EXPECT_EQ(delegate->texts.back().string, "café");
    EXPECT_TRUE(attributeAt(delegate->texts.back(), 3, KivTextAttribute::Font).isValid()) << "typed text keeps the font";
    // The committed letter is a single UTF-16 unit, so the caret goes from 3 to 4.
    EXPECT_EQ(view->selectedRange(), (Range{4, 0}));
}

TEST_F(MVTextViewTest, APointRightOfAGlyphsMiddlePutsTheCaretAfterIt) {
    view->setAttributedText(plain("WWW"));
    focus();
    // The carets at 1 and 2 enclose the middle "W". They are separate cursors on the same
    // document, so asking for their places does not move the editor's own caret.
    const QTextCursor second = [&] {
        QTextCursor c(view->editor()->document());
        c.setPosition(1);
        return c;
    }();
    const QRect before = view->editor()->cursorRect(second);
    QTextCursor third(view->editor()->document());
    third.setPosition(2);
    const QRect after = view->editor()->cursorRect(third);
    const double middle = (before.x() + after.x()) / 2.0;
    // The cursor rectangles are in the coordinates of the editor's viewport, while the view
    // expects points in its own, so the point has to be mapped.
    const auto toView = [&](double x) { return QPointF(view->editor()->viewport()->mapTo(view, QPoint(int(x), before.center().y()))); };
    // Three pixels to either side of the middle fall on the same glyph, yet give caret 2 on the
    // right and caret 1 on the left.
    view->updateInsertionPointWithViewLocation(toView(middle + 3));
    EXPECT_EQ(view->selectedRange(), (Range{2, 0}));
    view->updateInsertionPointWithViewLocation(toView(middle - 3));
    EXPECT_EQ(view->selectedRange(), (Range{1, 0}));
}

TEST_F(MVTextViewTest, FrameAndScale) {
    // The same frame and scale again change nothing.
    view->setInterpolation(true);
    view->updateFrame(QRectF(40, 120, 400, 80), QSizeF(1, 1));
    // Asking for interpolation does not change the filter by itself; it takes effect with the next
    // frame or scale that differs from the current one.
    EXPECT_EQ(view->magnificationFilter(), MVTextView::Filter::Nearest);
    view->updateFrame(QRectF(40, 120, 100, 50), QSizeF(0.5, 0.5));
    EXPECT_EQ(view->magnificationFilter(), MVTextView::Filter::Linear);
    // The frame is divided by the scale and 2 is added: 100 / 0.5 + 2 = 202 and 50 / 0.5 + 2 =
    // 102.
    EXPECT_EQ(view->innerEditorSize(), QSizeF(202, 102));
    view->updateFrame(QRectF(), QSizeF(2, 2));
    // An empty frame does not go through that sum, which would give 2 by 2; the editor is kept at
    // a size of 1 by 1 and not at zero.
    EXPECT_EQ(view->innerEditorSize(), QSizeF(1, 1));
    view->setResolution(144);
    view->setTextualSize(QSizeF(300, 0));
    view->updateFrame(QRectF(40, 120, 300, 60), QSizeF(1, 1));
    // The content scale is the resolution over 72 points an inch, 144 / 72 = 2, and the wrap width
    // is the textual width in points, 300 / 2 = 150.
    EXPECT_FLOAT_EQ(view->contentScale(), 2.0f);
    EXPECT_DOUBLE_EQ(view->wrapWidth(), 150.0);
    // The text is drawn at the scale: a 20-point face at 2 display pixels a point is twice as tall.
    view->setAttributedText(plain("Ag"));
    const double atOne = view->editor()->document()->size().height();
    view->updateFrame(QRectF(40, 120, 300, 60), QSizeF(2, 2));
    // Font metrics are rounded at each size, so the height is not exactly doubled, and a fifth of
    // the original height is allowed either way.
    EXPECT_NEAR(view->editor()->document()->size().height(), 2 * atOne, 0.2 * atOne);
    EXPECT_EQ(view->attributedText().string, "Ag");
    EXPECT_TRUE(delegate->texts.empty()) << "drawing at another scale is no edit";
}

TEST_F(MVTextViewTest, TheBarSitsAboveTheViewBoundToTheTool) {
    QWidget* bar = view->bar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parentWidget(), &window);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. With
    // the view's top at 120 the bar's edge is at 104, which leaves 16 between them.
    EXPECT_EQ(bar->geometry().bottom() + 1 + 16, view->geometry().top()) << "room for the move handle";
    EXPECT_TRUE(view->fontView()->fontPopupButton()->displayedTitle().startsWith("DejaVu Sans"));
    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(delegate->dones, 1);
    EXPECT_EQ(delegate->cancels, 1);
    // The bar is a child of the window and not of the view, so Qt does not delete it along with
    // the view; the view has to do so itself.
    delete view;
    EXPECT_TRUE(window.findChildren<QWidget*>("textViewBar").isEmpty()) << "the bar goes with the view";
}

TEST_F(MVTextViewTest, PasteWithoutFormatInsertsTheClipboardsTextAsTyped) {
    view->setAttributedText(plain("ab"));
    focus();
    view->setSelectedRange(Range{1, 0});
    QGuiApplication::clipboard()->clear();
    // The menu is built from the clipboard as it is at that moment, so it is made anew after the
    // clipboard is filled. The caller owns each menu, hence the unique pointers.
    std::unique_ptr<QMenu> empty(view->editor()->makeEditMenu());
    EXPECT_FALSE(empty->findChild<QAction*>("pasteWithoutFormat"));
    // Called directly, without the menu entry, to check that an empty clipboard inserts nothing
    // even then.
    view->editor()->pasteWithoutFormat();
    EXPECT_EQ(view->attributedText().string, "ab");
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
    std::unique_ptr<QMenu> menu(view->editor()->makeEditMenu());
    QAction* paste = menu->findChild<QAction*>("pasteWithoutFormat");
    ASSERT_TRUE(paste);
    paste->trigger();
    const AttributedString after = view->attributedText();
    EXPECT_EQ(after.string, "aXYb");
    // The clipboard gives plain text without a font, so the font at index 1, the pasted "X", must
    // come from the text around the caret.
    EXPECT_EQ(KivTextAttribute::fontName(attributeAt(after, 1, KivTextAttribute::Font)), "DejaVuSans");
}

}  // namespace
