/*
 * Filters each path by which text enters the editor, so that unpaired surrogates never reach
 * QTextEdit. Keys, input method commits and pasted data pass through withoutLoneSurrogates, and
 * the base class or the text cursor then inserts what is left. Focus events drive a separate begin
 * and end cycle held in editing_, which calls the four callbacks around the change of state. The
 * context menu adds a paste command that shares the same filtering.
 */
#include "app/panels/text/MVTextEditor.h"

#include "app/panels/text/MVTextDocumentConverter.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

MVTextEditor::MVTextEditor(QWidget* parent) : QTextEdit(parent) {
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptRichText(false);
    setAutoFillBackground(false);
    // The viewport paints its own background apart from the frame, so both must be clear for what
    // lies beneath to show.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // Without a margin the text starts at the widget's corner, so a frame computed from text
    // bounds fits it.
    document()->setDocumentMargin(0);
    // The text's own undo runs through the text tool.
    setUndoRedoEnabled(false);
    setAttribute(Qt::WA_InputMethodEnabled);
}

void MVTextEditor::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (text.size() == 1 && text[0].isHighSurrogate()) {
        pendingHighSurrogate_ = text[0];
        event->accept();
        return;
    }
    // The second half of a pair: D83D kept from the last key and DE00 here join into U+1F600. With
    // no half waiting, the low one is filtered away and the key is swallowed.
    if (!text.isEmpty() && text[0].isLowSurrogate()) {
        const QChar high = pendingHighSurrogate_;
        pendingHighSurrogate_ = QChar();
        const QString kept = MVTextDocumentConverter::withoutLoneSurrogates(high.isNull() ? text : QString(high) + text);
        event->accept();
        if (kept.isEmpty()) return;
        QKeyEvent whole(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat());
        QTextEdit::keyPressEvent(&whole);
        return;
    }
    // Another key discards a waiting half, so it can't join a later, unrelated low surrogate.
    pendingHighSurrogate_ = QChar();
    const QString kept = MVTextDocumentConverter::withoutLoneSurrogates(text);
    if (kept != text) {
        QKeyEvent cleaned(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat());
        QTextEdit::keyPressEvent(&cleaned);
        // The base class judged the copy; its verdict goes back so that an unhandled key still
        // propagates to the parent.
        event->setAccepted(cleaned.isAccepted());
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void MVTextEditor::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    const QString kept = MVTextDocumentConverter::withoutLoneSurrogates(commit);
    if (kept == commit) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    // The pre-edit text and replacement range carry over unchanged; only the committed string is
    // filtered.
    QInputMethodEvent cleaned(event->preeditString(), event->attributes());
    cleaned.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QTextEdit::inputMethodEvent(&cleaned);
}

void MVTextEditor::focusInEvent(QFocusEvent* event) {
    if (!editing_) {
        if (willBeginEditing) willBeginEditing();
        // Set between the callbacks: isEditing() is false in willBeginEditing and true in
        // didBeginEditing. Focus coming back from a popup finds it set and calls neither.
        editing_ = true;
        QTextEdit::focusInEvent(event);
        if (didBeginEditing) didBeginEditing();
        return;
    }
    QTextEdit::focusInEvent(event);
}

void MVTextEditor::focusOutEvent(QFocusEvent* event) {
    const bool passing = event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason;
    // A passing loss leaves editing_ set, which is what keeps the later return of focus silent.
    if (passing || !editing_) {
        QTextEdit::focusOutEvent(event);
        return;
    }
    if (willEndEditing) willEndEditing();
    editing_ = false;
    QTextEdit::focusOutEvent(event);
    if (didEndEditing) didEndEditing();
}

void MVTextEditor::pasteWithoutFormat() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? MVTextDocumentConverter::withoutLoneSurrogates(clipboard->text()) : QString();
    if (text.isEmpty()) return;
    textCursor().insertText(text, currentCharFormat());
    ensureCursorVisible();
}

QMenu* MVTextEditor::makeEditMenu() {
    QMenu* menu = createStandardContextMenu();
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && !clipboard->text().isEmpty()) {
        QAction* paste = new QAction(QStringLiteral("Paste Without Format"), menu);
        paste->setObjectName(QStringLiteral("pasteWithoutFormat"));
        QObject::connect(paste, &QAction::triggered, this, [this] { pasteWithoutFormat(); });
        // The item goes before the seventh action; with six or fewer, the null position appends
        // it.
        const QList<QAction*> actions = menu->actions();
        menu->insertAction(actions.size() > 6 ? actions[6] : nullptr, paste);
    }
    return menu;
}

void MVTextEditor::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeEditMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Limits paste and drop to data that has text; images alone are refused.
bool MVTextEditor::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void MVTextEditor::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    const QString text = MVTextDocumentConverter::withoutLoneSurrogates(source->text());
    if (!text.isEmpty()) textCursor().insertText(text, currentCharFormat());
}
