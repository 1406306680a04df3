#pragma once

#include "app/panels/text/MVTextDocumentConverter.h"
#include "engine/tools/KivTextTool.h"
#include "platform/AttributedString.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>

class KivProperties;
class MVFontKeyboardAlignView;
class MVFontKeyboardView;
class MVFontSizePopUpButton;
class MVTextEditor;
class MVTextViewDelegate;
class QPushButton;
class QTextEdit;

// The surface on which a text layer's text is typed, laid over the canvas at
// the text's place and size. Its inner editor holds the text with the layer's
// attributes and draws it `unitScale` display pixels per point. A bar above it
// carries "Select All"/"Deselect", the family, alignment and size pickers bound
// to the text tool's settings, Cancel and Done; it goes with the view.
//
// Selections are UTF-16 ranges, never glyph indices: a caret set between the
// halves of a surrogate pair moves to the pair's start, and no lone surrogate
// enters the text. While the editor does not have the focus, the selection is
// the one it had when it lost it, shown as a tinted band. Every edit and
// selection change goes to the delegate. Main thread only.
class MVTextView : public QWidget {
public:
    using Range = KivTextTool::Range;
    enum class Filter { Nearest, Linear };

    // The bar is made beside the view, in the same parent, and bound to `properties` when given.
    MVTextView(QWidget* parent, const std::shared_ptr<KivProperties>& properties);
    ~MVTextView() override;

    void setTextDelegate(const std::weak_ptr<MVTextViewDelegate>& delegate) { delegate_ = delegate; }
    MVTextEditor* editor() const { return editor_; }
    QWidget* bar() const { return bar_; }
    QPushButton* selButton() const { return selButton_; }
    QPushButton* doneButton() const { return doneButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    MVFontKeyboardView* fontView() const { return fontView_; }
    MVFontKeyboardAlignView* fontAlignView() const { return fontAlignView_; }
    MVFontSizePopUpButton* fontSizePopupButton() const { return fontSizePopupButton_; }

    // The text -----------------------------------------------------------------------------------
    AttributedString attributedText() const;
    void setAttributedText(const AttributedString& text);
    qsizetype textLength() const;
    // The attributes typed text takes next.
    MVTextDocumentConverter::Attributes typingAttributes() const;
    void setTypingAttributes(const MVTextDocumentConverter::Attributes& attributes);
    // Stores a value among the typing attributes; an invalid value removes it.
    void updateValueForTypingAttribute(int attribute, const QVariant& value);
    // With a selection, carries the custom attributes on to what is typed over it.
    void updateTypingAttributes();
    // Typing after (or, at the start, before) a raised or lowered character goes on raised or lowered.
    void fixCustomTextAttributes();

    // The selection ------------------------------------------------------------------------------
    Range selectedRange() const;
    void setSelectedRange(Range range);
    bool isSelectedAll() const;
    void selectAll();
    void deselect();
    void selAction();
    void updateSelButton();
    void restoreSelectedRange() { setSelectedRange(selectedRangeBeforeResign_); }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    // Places the caret at the character boundary nearest to a point of the view.
    void updateInsertionPointWithViewLocation(QPointF location);
    static QColor highlightColor() { return QColor::fromRgbF(15 / 255.0, 85 / 255.0, 160 / 255.0, 0.2); }

    // Place and scale ----------------------------------------------------------------------------
    // Moves the view to `frame` (in the parent) and draws the text at `scale`
    // display pixels per point; nothing when both are as they were.
    void updateFrame(const QRectF& frame, QSizeF scale);
    QSizeF unitScale() const { return unitScale_; }
    QSizeF textualSize() const { return textualSize_; }
    void setTextualSize(QSizeF size) { textualSize_ = size; }
    QSizeF sizeInPixels() const { return sizeInPixels_; }
    void setSizeInPixels(QSizeF size) { sizeInPixels_ = size; }
    float resolution() const { return resolution_; }
    void setResolution(float resolution) { resolution_ = resolution; }
    bool interpolation() const { return interpolation_; }
    void setInterpolation(bool interpolation) { interpolation_ = interpolation; }
    // How the rendered text is magnified: linear with interpolation, else nearest.
    Filter magnificationFilter() const { return filter_; }
    // Rendering pixels per point: the document's resolution over 72.
    float contentScale() const { return contentScale_; }
    // The editor's size in points before its scale (at least 1, at most 99999999).
    QSizeF innerEditorSize() const { return innerEditorSize_; }
    // The width in points at which the text wraps.
    double wrapWidth() const { return wrapWidth_; }
    void updateKeyboardAccessoryView();

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    void configureKeyboard(const std::shared_ptr<KivProperties>& properties);
    void placeBar();
    void contentsChanged();
    void selectionChanged();
    void willEndEditing();
    void willBeginEditing();
    void showHighlight(bool shown);
    double dpi() const;
    std::shared_ptr<MVTextViewDelegate> delegate() const { return delegate_.lock(); }

    MVTextEditor* editor_ = nullptr;
    QPointer<QWidget> bar_;
    QPushButton* selButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    MVFontKeyboardView* fontView_ = nullptr;
    MVFontKeyboardAlignView* fontAlignView_ = nullptr;
    MVFontSizePopUpButton* fontSizePopupButton_ = nullptr;
    std::weak_ptr<MVTextViewDelegate> delegate_;
    Range selectedRangeBeforeResign_;
    bool selecting_ = false;
    bool resigning_ = false;
    bool ending_ = false;
    bool rewriting_ = false;
    AttributedString lastReported_;
    QSizeF unitScale_{1, 1};
    QSizeF textualSize_;
    QSizeF sizeInPixels_;
    float resolution_ = 72;
    bool interpolation_ = false;
    Filter filter_ = Filter::Nearest;
    float contentScale_ = 1;
    QSizeF innerEditorSize_{1, 1};
    double wrapWidth_ = 0;
};
