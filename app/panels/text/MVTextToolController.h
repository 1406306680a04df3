#pragma once

#include "app/panels/options/MVToolOptionsController.h"
#include "app/panels/text/MVTextViewDelegate.h"
#include "platform/CGRect.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KivImage3;
class KivObserver;
class KivTextLayer;
class KivTextTool;
class MVFontPopUpButton;
class MVFontSizePopUpButton;
class MVFontStyleView;
class MVTextView;
class Notification;
class QPushButton;

// The text tool's panel: the family, size and style pickers bound to the
// tool, More (a page with the font, style, superscript and subscript, line
// height and kerning rows), Keyboard, Cancel and Done (enabled while the
// document types), and the
// editing of a text layer. When the tool starts editing, the panel lays an
// MVTextView over the canvas with the layer's text, keeps it on the text's
// place and scale as the canvas or the text moves, hands each edit to the tool
// (a typing undo step) and to the layer (its typing string), lets the tool's
// settings follow the selection, and pushes each setting changed in the panel
// or the view's bar into the selected text, or into what is typed next when
// nothing is selected; alignment, line height and kerning change the whole
// lines of the selection. The view goes when the editing ends.
//
// What the font choosers list comes from here too: one item per family
// ("uniqId" and "title" the family, "font" its default face at 20 points,
// "deletable" for a family the user imported, "subitems" its typefaces when it
// has two or more), each typeface item with "uniqId" its PostScript name,
// "title" the typeface, "font" that face and "popOnSelect". A face that cannot
// draw the title gives no "font": the list's own face draws it. Main thread only.
class MVTextToolController : public MVToolOptionsController, public MVTextViewDelegate {
public:
    MVTextToolController() = default;
    ~MVTextToolController() override;

    // The user's families, then the desktop's, each sorted without regard to case; a new list each call.
    static QVariantList arrayTableItems();
    // Whether any top-level item can be deleted.
    static bool isArrayTableEditable(const QVariantList& items);
    // Marks the typeface the family item's list should show as current: the
    // pair's face when installed, else the family's default face. Only for an
    // item with subitems and a family name.
    static void updateSelectedItem(QVariantMap& item, const QString& familyName, const QString& typefaceName);
    // The face of that PostScript name at `points`, for drawing `text` in it;
    // none when the face lacks a character of the text or draws one as
    // nothing (a symbol font would show its own name as blanks).
    static std::optional<QFont> fontDrawing(const QString& text, const QString& postscriptName, double points);

    // Display points per layout point of a layer: its own scale times the
    // document's pixels per inch over the screen's scale, times the zoom, over 72.
    static double unitScale(double layerScale, double resolution, double screenScale, double zoom);
    // Whether the editor's rendering is magnified smoothly at a zoom: below or at 2, except at 1.
    static bool interpolationForZoom(double zoom);
    // Extends a range to the whole lines (between line breaks) it touches; the caret's line when empty.
    static KivTextTool::Range wholeLinesRange(const QString& text, KivTextTool::Range range);

    // The canvas's view, which the editing view is laid over (in its parent);
    // the active document's own view when no provider is set.
    void setCanvasViewProvider(std::function<QWidget*()> provider) { canvasViewProvider_ = std::move(provider); }
    MVTextView* textView() const;
    QPushButton* doneButton() const;
    QPushButton* cancelButton() const;
    QPushButton* keyboardButton() const;
    MVFontPopUpButton* fontPopUpButton() const;
    MVFontStyleView* fontStyleView() const;

    void cleanup() override;
    void configure() override;
    void updateControls() override { updateButtons(); }

    // MVTextViewDelegate
    void doneTapped() override;
    void cancelTapped() override;
    void textDidChange(const AttributedString& text) override;
    void textSelectionDidChange(KivTextTool::Range range) override;
    void textViewDidBeginEditing(QTextEdit* editor) override;
    void textViewDidEndEditing(QTextEdit* editor) override;

    // Gives the editor the focus back with the selection it had.
    void keyboardTapped();
    void updateButtons();
    void removeTextView();
    void updateTextViewFrameSavingTopLeft(bool saving);

    void updateColorInSelectedText();
    void updateFontInSelectedText();
    void updateFontSizeInSelectedText();
    void updateTextAlignmentInSelectedText();
    // A change of a text over a range: a new text.
    using TextChange = std::function<AttributedString(const AttributedString&, qsizetype, qsizetype)>;
    void updateSelectedTextWithAttribute(int attribute, const QVariant& value);
    // The change over the selection, or, with nothing selected, the value among the typing attributes.
    void updateSelectedTextWith(const TextChange& change, int attribute, const QVariant& typingValue);
    // The change over the whole lines of the selection.
    void updateWholeLinesWith(const TextChange& change);

protected:
    QWidget* loadView() override;
    MVToolMoreTableController* makeMorePage() const override;
    void viewDidLoad() override;
    void presetItemChanged(const Notification& notification) override;

private:
    std::shared_ptr<KivTextTool> textTool() const;
    static std::shared_ptr<KivImage3> activeImage();
    static std::shared_ptr<KivTextLayer> typedLayer();
    // The canvas's zoom in view points per document pixel, 0 without a canvas.
    static double canvasScale();
    // The text's bounds in document pixels: the view's text while there is one, else the layer's.
    CGRect textBoundsInDocumentSpace(KivTextLayer& layer) const;
    CGRect textViewFrame(KivTextLayer& layer, CGPoint typingOffset) const;
    QSizeF textViewUnitScale(KivTextLayer& layer) const;
    void updateUndoSelectedText();
    void replaceTextKeepingSelection(const AttributedString& changed, KivTextTool::Range range);

    void beginEditingText(const Notification& notification);
    void endEditingText(const Notification& notification);
    void continueEditingText(const Notification& notification);
    void textGeometryChanged(const Notification& notification);
    void textStringChanged(const Notification& notification);
    void canvasTransformChanged(const Notification& notification);
    void fontListChanged(const Notification& notification);

    QWidget* canvasView() const;

    std::function<QWidget*()> canvasViewProvider_;
    QPointer<MVTextView> textView_;
    CGPoint textViewTopLeftInDocumentSpace_{};
    CGPoint textViewTopLeftInViewSpace_{};
    bool textSelectionDidChangeFunction_ = false;
    bool updatingSelection_ = false;
    std::vector<std::shared_ptr<KivObserver>> observers_;
    QPointer<QPushButton> doneButton_;
    QPointer<QPushButton> cancelButton_;
    QPointer<QPushButton> keyboardButton_;
    QPointer<MVFontPopUpButton> fontPopUpButton_;
    QPointer<MVFontSizePopUpButton> fontSizePopUpButton_;
    QPointer<MVFontStyleView> fontStyleView_;
};
