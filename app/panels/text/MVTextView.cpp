/*
 * Lays a rich text editor over the canvas, with a bar of font and editing controls beside it in
 * the same parent. The user's edits go through contentsChanged and caret moves through
 * selectionChanged to the delegate; rewriting_ marks the changes this class makes itself, which
 * are not reported. When the focus leaves, the selection is remembered, answered by
 * selectedRange() and painted as a highlight until editing resumes. updateFrame sets the scale
 * that later conversions of text into the document use.
 */
#include "app/panels/text/MVTextView.h"

#include "app/controls/MVArrayNavController.h"
#include "app/panels/text/MVFontKeyboardAlignView.h"
#include "app/panels/text/MVFontKeyboardView.h"
#include "app/panels/text/MVFontPopUpButton.h"
#include "app/panels/text/MVFontSizeListTableViewController.h"
#include "app/panels/text/MVFontSizePopUpButton.h"
#include "app/panels/text/MVTextEditor.h"
#include "app/panels/text/MVTextViewDelegate.h"
#include "engine/properties/KivProperties.h"
#include "engine/text/KivTextAttribute.h"
#include "engine/text/NSAttributedStringAdditions.h"
#include "engine/tools/KivTextTool.h"

#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBarHeight = 40;
// Room between the bar and the text for the tool's move handle.
constexpr int kBarGap = 16;
// The fixed positions in the bar need this width: the font view ends at 110 + 250 = 360, and the
// size button, the leftmost of the right-hand controls, starts at 660 - 290 = 370.
constexpr int kBarMinimumWidth = 660;
// Caps the inner size and the wrap width; the wrap width also has to fit an int after the cast.
constexpr double kLargestSide = 99999999;

// Attributes count as well as characters, so a change of style alone is an edit.
bool sameText(const AttributedString& a, const AttributedString& b) {
    return a.string == b.string && a.attributes == b.attributes;
}

QPushButton* barButton(const QString& title, const QString& name, QWidget* bar, bool semibold) {
    auto* button = new QPushButton(title, bar);
    button->setObjectName(name);
    button->setFlat(true);
    // A click must not take the focus from the editor, as losing it ends the editing.
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = button->font();
    font.setPointSizeF(12);
    font.setBold(semibold);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton { color: black; padding-top: 8px; }"));
    return button;
}

}  // namespace

MVTextView::MVTextView(QWidget* parent, const std::shared_ptr<KivProperties>& properties) : QWidget(parent) {
    setObjectName(QStringLiteral("MVTextView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    editor_ = new MVTextEditor(this);
    editor_->setObjectName(QStringLiteral("textEditor"));
    editor_->setGeometry(rect());
    editor_->setLineWrapMode(QTextEdit::FixedPixelWidth);
    QObject::connect(editor_->document(), &QTextDocument::contentsChanged, this, [this] { contentsChanged(); });
    // Moving a bare caret and changing a selection have separate signals, and one user action can
    // emit both, so selectionChanged must bear running twice for one change.
    QObject::connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { selectionChanged(); });
    QObject::connect(editor_, &QTextEdit::selectionChanged, this, [this] { selectionChanged(); });
    editor_->willBeginEditing = [this] { willBeginEditing(); };
    editor_->willEndEditing = [this] { willEndEditing(); };
    editor_->didBeginEditing = [this] {
        if (const auto receiver = delegate()) receiver->textViewDidBeginEditing(editor_);
    };
    editor_->didEndEditing = [this] {
        if (const auto receiver = delegate()) receiver->textViewDidEndEditing(editor_);
    };
    configureKeyboard(properties);
}

// The editor is a child widget, destroyed only after this destructor's body and this class's
// members are gone. Its callbacks are cleared first, or a focus change on the way down would call
// into a half-destroyed view.
MVTextView::~MVTextView() {
    editor_->willBeginEditing = nullptr;
    editor_->willEndEditing = nullptr;
    editor_->didBeginEditing = nullptr;
    editor_->didEndEditing = nullptr;
    // The bar belongs to the parent widget, so it would outlive this view if not deleted here.
    delete bar_.data();
}

// The bar is made a sibling of this view rather than a child, because it lies outside the view's
// rectangle, where a child would be clipped. Without properties the controls are still built, but
// stay unbound.
void MVTextView::configureKeyboard(const std::shared_ptr<KivProperties>& properties) {
    // The desktop always has a keyboard: the bar and its font controls stay for the whole editing.
    bar_ = new QWidget(parentWidget());
    bar_->setObjectName(QStringLiteral("textViewBar"));
    bar_->setAutoFillBackground(true);
    QPalette palette = bar_->palette();
    palette.setColor(QPalette::Window, QColor(210, 212, 216));
    bar_->setPalette(palette);
    bar_->resize(kBarMinimumWidth, kBarHeight);
    selButton_ = barButton(QStringLiteral("Select All"), QStringLiteral("selButton"), bar_, false);
    QObject::connect(selButton_, &QPushButton::clicked, this, [this] { selAction(); });
    doneButton_ = barButton(QStringLiteral("Done"), QStringLiteral("Done"), bar_, true);
    QObject::connect(doneButton_, &QPushButton::clicked, this, [this] {
        if (const auto receiver = delegate()) receiver->doneTapped();
    });
    cancelButton_ = barButton(QStringLiteral("Cancel"), QStringLiteral("Cancel"), bar_, false);
    QObject::connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (const auto receiver = delegate()) receiver->cancelTapped();
    });
    fontView_ = new MVFontKeyboardView(QRect(110, 4, 250, kBarHeight - 4), bar_);
    fontView_->setObjectName(QStringLiteral("fontFamily"));
    fontView_->setPropertyName(KivTextTool::FontFamilyObjectName);
    fontView_->setProperty2Name(KivTextTool::FontTypefaceObjectName);
    fontAlignView_ = new MVFontKeyboardAlignView(QRect(0, 0, 60, kBarHeight - 5), bar_);
    fontAlignView_->setObjectName(QStringLiteral("textAlignment"));
    fontAlignView_->setPropertyName(KivTextTool::TextAlignmentKey);
    fontSizePopupButton_ = new MVFontSizePopUpButton(bar_);
    fontSizePopupButton_->setObjectName(QStringLiteral("fontSize"));
    fontSizePopupButton_->setPropertyName(KivTextTool::FontSizeKey);
    if (properties) {
        properties->configureObjectControl(*fontView_);
        properties->configureControl(*fontAlignView_);
        properties->configureControl(*fontSizePopupButton_);
    }
    placeBar();
    // A child added to a parent that is already visible stays hidden until it is shown.
    bar_->show();
}

void MVTextView::placeBar() {
    if (!bar_) return;
    const int width = std::max(kBarMinimumWidth, this->width());
    // Above the text, or under it when the text reaches the top.
    const int above = geometry().top() - kBarHeight - kBarGap;
    // With the view's top at 100 the bar sits at 100 - 40 - 16 = 44; with the top at 50 it would
    // be at -6, so it goes below. QRect::bottom() is the last row inside the rectangle, hence the
    // + 1.
    const int y = above >= 0 ? above : geometry().bottom() + 1 + kBarGap;
    bar_->setGeometry(geometry().left(), y, width, kBarHeight);
    selButton_->setGeometry(10, 0, 80, kBarHeight);
    // The right-hand controls keep their distance to the bar's right edge.
    doneButton_->setGeometry(width - 70, 0, 70, kBarHeight);
    cancelButton_->setGeometry(width - 140, 0, 70, kBarHeight);
    fontAlignView_->move(width - 220, 5);
    // The pop-up button is placed in the bar's coordinates, centred on the align view: a height of
    // 35 gives y = 5 + (35 - 30) / 2 = 7.
    if (fontAlignView_->alignPopupButton())
        fontAlignView_->alignPopupButton()->move(width - 220 - 10, 5 + (fontAlignView_->height() - 30) / 2);
    fontSizePopupButton_->setGeometry(width - 290, 5, 40, kBarHeight - 5);
    bar_->raise();
}

void MVTextView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeBar();
}

void MVTextView::updateKeyboardAccessoryView() { fontView_->updateTitle(); }

// At least 1, so that conversions never work with a resolution of zero.
double MVTextView::dpi() const { return std::max(1, logicalDpiY()); }

// --- Text ------------------------------------------------------------------------------------------------

AttributedString MVTextView::attributedText() const { return MVTextDocumentConverter::attributedText(*editor_->document()); }

// QTextDocument counts a final paragraph separator even when empty, so an empty text gives 1 - 1 =
// 0.
qsizetype MVTextView::textLength() const { return qsizetype(editor_->document()->characterCount()) - 1; }

void MVTextView::setAttributedText(const AttributedString& text) {
    rewriting_ = true;
    MVTextDocumentConverter::setDocumentText(*editor_->document(), text, unitScale_.width(), dpi());
    // Read back from the document instead of keeping `text`, so that contentsChanged later
    // compares two results of the same conversion; a difference made by the round trip alone then
    // doesn't pass for an edit.
    lastReported_ = attributedText();
    rewriting_ = false;
}

MVTextDocumentConverter::Attributes MVTextView::typingAttributes() const {
    return MVTextDocumentConverter::attributesOfFormat(editor_->currentCharFormat());
}

void MVTextView::setTypingAttributes(const MVTextDocumentConverter::Attributes& attributes) {
    QTextCursor cursor = editor_->textCursor();
    // With a selection, setCurrentCharFormat would restyle the selected text itself, not just what
    // is typed next.
    if (cursor.hasSelection()) return;
    // The earlier value is restored rather than false, so that a call made during a rewrite
    // doesn't end it early.
    const bool was = rewriting_;
    rewriting_ = true;
    editor_->setCurrentCharFormat(MVTextDocumentConverter::formatWithAttributes(attributes, unitScale_.width(), dpi()));
    rewriting_ = was;
}

// An invalid value removes the attribute; a valid one replaces it.
void MVTextView::updateValueForTypingAttribute(int attribute, const QVariant& value) {
    auto attributes = typingAttributes();
    if (value.isValid())
        attributes.insert(attribute, value);
    else
        attributes.remove(attribute);
    setTypingAttributes(attributes);
}

void MVTextView::updateTypingAttributes() {
    // Typing over a selection takes its first character's attributes, as the editor does by itself.
    if (selectedRange().length == 0) return;
    fixCustomTextAttributes();
}

// Gives a bare caret the superscript value of the character before it, unless the typing
// attributes already hold one. A caret at 5 reads character 4; a caret at 0 reads character 0. A
// null value is entered as 0.
void MVTextView::fixCustomTextAttributes() {
    if (textLength() == 0) return;
    if (typingAttributes().contains(KivTextAttribute::Superscript)) return;
    const Range range = selectedRange();
    if (range.length > 0) return;
    const qsizetype i = range.location > 0 ? qsizetype(range.location) - 1 : 0;
    const QVariantList values =
        attributesInRange(attributedText(), i, 1, KivTextAttribute::Superscript);
    if (values.isEmpty()) return;
    updateValueForTypingAttribute(KivTextAttribute::Superscript, values.first().isNull() ? QVariant(0) : values.first());
}

void MVTextView::contentsChanged() {
    if (rewriting_) return;
    const AttributedString text = attributedText();
    // Relaying out, a pre-edit or a redraw at another scale is no edit.
    if (sameText(text, lastReported_)) return;
    // Stored before the delegate is called, so that a change the delegate makes in response is
    // compared with this text and not the one before.
    lastReported_ = text;
    if (const auto receiver = delegate()) receiver->textDidChange(text);
}

// --- Selection -----------------------------------------------------------------------------------------

MVTextView::Range MVTextView::selectedRange() const {
    // While the focus is away or leaving, the remembered range answers, so callers still get the
    // selection the user had.
    if (!editor_->isEditing() || resigning_ || ending_) return selectedRangeBeforeResign_;
    const QTextCursor cursor = editor_->textCursor();
    return Range{std::uint64_t(cursor.selectionStart()), std::uint64_t(cursor.selectionEnd() - cursor.selectionStart())};
}

void MVTextView::setSelectedRange(Range range) {
    const QString text = editor_->document()->toRawText();
    // Clamps an index to the text and steps back from the middle of a pair: in a text of one
    // letter and one emoji the pair fills 1 and 2, so index 2 becomes 1, and the range {0, 2}
    // shrinks to {0, 1}.
    const auto boundary = [&text](qsizetype index) {
        index = std::clamp<qsizetype>(index, 0, text.size());
        // Never between the halves of a surrogate pair.
        if (index > 0 && index < text.size() && text[index].isLowSurrogate() && text[index - 1].isHighSurrogate())
            --index;
        return index;
    };
    // The unsigned minimum comes before the cast, so a huge location can't turn negative. In a
    // text of 10, the range {8, 5} becomes 8 to 10.
    const qsizetype from = boundary(qsizetype(std::min<std::uint64_t>(range.location, std::uint64_t(text.size()))));
    const qsizetype to = boundary(qsizetype(std::min<std::uint64_t>(range.location + range.length, std::uint64_t(text.size()))));
    // Keeps the signals sent by setTextCursor from taking the focus while the range is only half
    // updated.
    selecting_ = true;
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(int(from));
    cursor.setPosition(int(std::max(from, to)), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    // Without the focus selectedRange() answers from this member, so it has to hold the new range
    // before selectionChanged reports it.
    if (!editor_->isEditing()) selectedRangeBeforeResign_ = Range{std::uint64_t(from), std::uint64_t(std::max(from, to) - from)};
    selecting_ = false;
    // Called directly because Qt sends no signal when the cursor doesn't change. selecting_ is
    // false again by now, so an editor without the focus takes it here.
    selectionChanged();
}

bool MVTextView::isSelectedAll() const {
    const Range range = selectedRange();
    // An empty text counts as fully selected, as both lengths are 0.
    return range.location == 0 && range.length == std::uint64_t(textLength());
}

void MVTextView::selectAll() { setSelectedRange(Range{0, std::uint64_t(textLength())}); }

// Leaves the caret at the end of the text, not where the selection was.
void MVTextView::deselect() { setSelectedRange(Range{std::uint64_t(textLength()), 0}); }

void MVTextView::selAction() {
    if (isSelectedAll())
        deselect();
    else
        selectAll();
}

void MVTextView::updateSelButton() {
    selButton_->setText(isSelectedAll() ? QStringLiteral("Deselect") : QStringLiteral("Select All"));
}

void MVTextView::selectionChanged() {
    if (rewriting_) return;
    // Done before the delegate hears of the move, so that it finds the typing attributes already
    // matching the new caret.
    fixCustomTextAttributes();
    if (const auto receiver = delegate()) receiver->textSelectionDidChange(selectedRange());
    // A selection made in an unfocused editor brings the focus back, except while code sets the
    // cursor or the focus is leaving; there it would undo the very change in progress.
    if (!selecting_ && !editor_->isEditing() && !resigning_ && !ending_) becomeFirstResponder();
    updateSelButton();
}

bool MVTextView::becomeFirstResponder() {
    editor_->setFocus(Qt::OtherFocusReason);
    // The answer can be false after setFocus, for example while the window is not active.
    return editor_->hasFocus();
}

bool MVTextView::resignFirstResponder() {
    // Has to come before resigning_ is set: from then on selectedRange() returns this member
    // instead of the live cursor.
    selectedRangeBeforeResign_ = selectedRange();
    resigning_ = true;
    editor_->clearFocus();
    resigning_ = false;
    return !editor_->hasFocus();
}

// Also runs when the focus is lost without resignFirstResponder. The range is read before ending_
// is set, for the same reason as there; during a resign it simply gets back the range just saved.
void MVTextView::willEndEditing() {
    selectedRangeBeforeResign_ = selectedRange();
    ending_ = true;
    showHighlight(true);
    ending_ = false;
}

void MVTextView::willBeginEditing() { showHighlight(false); }

// Extra selections are painted over the text without touching its formats, so the band never ends
// up in attributedText(). With shown false or an empty range the list stays empty, which clears an
// earlier band.
void MVTextView::showHighlight(bool shown) {
    QList<QTextEdit::ExtraSelection> selections;
    if (shown && selectedRangeBeforeResign_.length > 0) {
        QTextEdit::ExtraSelection band;
        band.cursor = QTextCursor(editor_->document());
        band.cursor.setPosition(int(selectedRangeBeforeResign_.location));
        band.cursor.setPosition(int(selectedRangeBeforeResign_.location + selectedRangeBeforeResign_.length),
                                QTextCursor::KeepAnchor);
        band.format.setBackground(highlightColor());
        selections << band;
    }
    editor_->setExtraSelections(selections);
}

void MVTextView::updateInsertionPointWithViewLocation(QPointF location) {
    const QPointF inEditor = editor_->viewport()->mapFrom(this, location.toPoint());
    // The document's hit test answers a character boundary: right of a glyph's middle is after it.
    const int position = editor_->document()->documentLayout()->hitTest(inEditor, Qt::FuzzyHit);
    // hitTest answers -1 when it finds nothing, which puts the caret at the start.
    setSelectedRange(Range{std::uint64_t(std::max(0, position)), 0});
}

// --- Place and scale --------------------------------------------------------------------------------------

void MVTextView::updateFrame(const QRectF& frame, QSizeF scale) {
    // Compares whole pixels: left and right edges of 10.2 and 50.3, or of 10.6 and 50.9, both give
    // 10 to 51, so such a small move does no work.
    if (scale == unitScale_ && frame.toAlignedRect() == geometry()) return;
    const bool rescaled = scale != unitScale_;
    unitScale_ = scale;
    setGeometry(frame.toAlignedRect());
    const double sx = scale.width(), sy = scale.height();
    // Below a scale of 1 the inner size is the frame in unscaled units, with a pixel to spare: 100
    // wide at 0.5 gives 101 / 0.5 = 202. The horizontal scale decides for both sides. A scale of 0
    // gives infinity, which the clamp below brings down to kLargestSide.
    QSizeF inner = sx < 1 ? QSizeF(std::ceil((frame.width() + 1) / sx), std::ceil((frame.height() + 1) / sy))
                          : frame.size();
    if (frame.isNull()) inner = QSizeF(1, 1);
    inner = QSizeF(std::clamp(inner.width(), 1.0, kLargestSide), std::clamp(inner.height(), 1.0, kLargestSide));
    innerEditorSize_ = inner;
    filter_ = interpolation_ ? Filter::Linear : Filter::Nearest;
    contentScale_ = float(resolution_ / 72.0f);
    // At a resolution of 144 the content scale is 2, so a textual width of 400 wraps at 200. A
    // width of 0 stands for no wrapping.
    wrapWidth_ = contentScale_ > 0 ? textualSize_.width() / contentScale_ : 0;
    editor_->setGeometry(rect());
    // Rescaling the formats and changing the wrap make the document signal changes that are no
    // edits of the user.
    rewriting_ = true;
    if (rescaled) MVTextDocumentConverter::rescale(*editor_->document(), sx, dpi());
    if (wrapWidth_ > 0) {
        editor_->setLineWrapMode(QTextEdit::FixedPixelWidth);
        // Rounded up with a pixel added, as a column even slightly narrower than the layout's
        // would break lines early: 200 at a scale of 1.5 gives 301.
        editor_->setLineWrapColumnOrWidth(int(std::ceil(std::min(kLargestSide, wrapWidth_ * sx))) + 1);
    } else {
        editor_->setLineWrapMode(QTextEdit::NoWrap);
    }
    rewriting_ = false;
    // A resize without a move sends no moveEvent, yet the bar's width and its place below the text
    // depend on the size.
    placeBar();
    update();
    // QTextEdit paints in its viewport, a widget of its own, so that is asked to repaint as well.
    editor_->viewport()->update();
}
