#pragma once

#include <QChar>
#include <QTextEdit>

#include <functional>

class QMenu;

// The text editing view's inner editor: a frameless, clear QTextEdit that
// takes keys and input method events as Qt delivers them (compose sequences,
// dead keys and an input method's pre-edit included) but never lets half a
// surrogate pair into the text: a key whose text is a lone high surrogate
// waits for the low one of the next key, and anything else unpaired is
// dropped. Pasting inserts plain text in the typing format; the context menu
// adds "Paste Without Format" while the clipboard holds text. It tells its
// view when it gains and loses the focus (begins and ends editing).
class MVTextEditor : public QTextEdit {
public:
    explicit MVTextEditor(QWidget* parent = nullptr);

    // Called before the focus comes (begins) and after it goes (ends); a
    // context menu or another window taking the focus for a moment ends nothing.
    std::function<void()> willBeginEditing;
    std::function<void()> didBeginEditing;
    std::function<void()> willEndEditing;
    std::function<void()> didEndEditing;

    // Inserts the clipboard's text as typed text; nothing without text.
    void pasteWithoutFormat();
    // The context menu with the paste item; the caller owns it.
    QMenu* makeEditMenu();
    bool isEditing() const { return editing_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    QChar pendingHighSurrogate_;
    bool editing_ = false;
};
