/*
 * Runs the options panel for typing on a text layer and keeps an editing view placed over the
 * canvas. Notifications start, continue and end the typing; edits flow from the view into the
 * layer's typing string and the tool's undo steps, and then the view is measured and placed again.
 * Settings travel both ways: a moved selection updates the tool's properties, and a changed
 * property rewrites the selected text or the typing attributes. Two flags, updatingSelection_ and
 * textSelectionDidChangeFunction_, stop these directions from feeding each other. View positions
 * rest on two anchors, in document space and view space, set when typing begins.
 */
#include "app/panels/text/MVTextToolController.h"

#include "app/controls/MVArrayNavController.h"
#include "app/panels/text/MVFontPopUpButton.h"
#include "app/panels/text/MVFontSizeListTableViewController.h"
#include "app/panels/text/MVFontSizePopUpButton.h"
#include "app/panels/text/MVFontStyleView.h"
#include "app/panels/text/MVTextToolMoreTableController.h"
#include "app/panels/text/MVTextEditor.h"
#include "app/panels/text/MVTextView.h"
#include "app/shell/MVAppController.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivTextLayer.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/text/KivFontManager.h"
#include "engine/text/KivRenderTextOperation.h"
#include "engine/text/KivTextAttribute.h"
#include "engine/text/NSAttributedStringAdditions.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivTextTool.h"
#include "engine/tools/KivToolDocument.h"
#include "foundation/KivObserver.h"
#include "platform/CGAffineTransform.h"
#include "platform/Notification.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace {

// Upper bound for a frame's width and height, in the view's pixels.
constexpr double kLargest = 99999999;

// Turns a computed frame into one a widget can take. A null or non-finite origin gives a 1 by 1
// rectangle at (0, 0); otherwise the origin stays and each side is held to at least 1, so a 0 by
// 30 frame becomes 1 by 30.
QRectF clampedFrame(CGRect frame) {
    QRectF f(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    if (CGRectIsNull(frame) || !std::isfinite(f.x()) || !std::isfinite(f.y())) return QRectF(0, 0, 1, 1);
    f.setWidth(std::clamp(f.width(), 1.0, kLargest));
    f.setHeight(std::clamp(f.height(), 1.0, kLargest));
    return f;
}

}  // namespace

// The view is a child of the canvas's parent and not of the panel, so it would outlive the panel
// if it weren't removed here.
MVTextToolController::~MVTextToolController() { removeTextView(); }

MVTextView* MVTextToolController::textView() const { return textView_; }
QPushButton* MVTextToolController::doneButton() const { return doneButton_; }
QPushButton* MVTextToolController::cancelButton() const { return cancelButton_; }
QPushButton* MVTextToolController::keyboardButton() const { return keyboardButton_; }
MVFontPopUpButton* MVTextToolController::fontPopUpButton() const { return fontPopUpButton_; }
MVFontStyleView* MVTextToolController::fontStyleView() const { return fontStyleView_; }

// --- Statics ------------------------------------------------------------------------------------------------

double MVTextToolController::unitScale(double layerScale, double resolution, double screenScale, double zoom) {
    // Gives the view's pixels per point of text. A layer at scale 1 and 144 dpi, with screen scale
    // 1 and zoom 0.5, gives 1 * 144 / 1 * 0.5 / 72 = 1. A screen scale of zero or less yields 0
    // instead of a division by zero.
    return screenScale > 0 ? layerScale * resolution / screenScale * zoom / 72.0 : 0.0;
}

// Smooths at 0.5 or 2, but not at exactly 1, where pixels map one to one, nor above 2, where they
// stay sharp.
bool MVTextToolController::interpolationForZoom(double zoom) { return zoom <= 2.0 && zoom != 1.0; }

// Widens a range to the lines it touches, leaving out the last line's break. In "ab\ncd\nef" the
// range {3, 3} covers "cd" and its break and gives {3, 2}; a caret at 4 gives the same. Both ends
// are first cut to the text's length, so a stale range can't run past it.
KivTextTool::Range MVTextToolController::wholeLinesRange(const QString& text, KivTextTool::Range range) {
    const qsizetype from = std::min<qsizetype>(qsizetype(range.location), text.size());
    const qsizetype to = std::min<qsizetype>(qsizetype(range.location + range.length), text.size());
    // Zero is handled apart because lastIndexOf takes -1 as the last character and would search
    // the whole text. When no break comes before, its -1 plus 1 gives 0, the start of the text.
    const qsizetype start = from == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), from - 1) + 1;
    // A selection that ends right after a line break does not take the next line.
    const qsizetype searchFrom = to > from && text[to - 1] == QLatin1Char('\n') ? to - 1 : to;
    qsizetype end = text.indexOf(QLatin1Char('\n'), searchFrom);
    // The last line has no break after it and runs to the end of the text.
    if (end < 0) end = text.size();
    return {std::uint64_t(start), std::uint64_t(std::max(start, end) - start)};
}

MVToolMoreTableController* MVTextToolController::makeMorePage() const { return new MVTextToolMoreTableController(); }

// --- The panel ---------------------------------------------------------------------------------------------

QWidget* MVTextToolController::loadView() {
    auto* view = new QWidget();
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(8);
    fontPopUpButton_ = new MVFontPopUpButton(view);
    fontPopUpButton_->setObjectName(QStringLiteral("fontPopUpButton"));
    fontPopUpButton_->setPropertyName(KivTextTool::FontFamilyObjectName);
    fontPopUpButton_->setProperty2Name(KivTextTool::FontTypefaceObjectName);
    fontPopUpButton_->setFixedWidth(240);
    layout->addWidget(fontPopUpButton_);
    auto* size = new MVFontSizePopUpButton(view);
    size->setObjectName(QStringLiteral("fontSizePopUpButton"));
    size->setPropertyName(KivTextTool::FontSizeKey);
    size->setFixedSize(44, 40);
    layout->addWidget(size);
    fontSizePopUpButton_ = size;
    fontStyleView_ = new MVFontStyleView(view);
    fontStyleView_->setObjectName(QStringLiteral("fontStyleView"));
    fontStyleView_->setFixedSize(220, 40);
    layout->addWidget(fontStyleView_);
    // Line height, kerning, superscript and the font's rows live on the more page.
    addMoreButton(view);
    layout->addStretch(1);
    // A queued click can arrive after the panel has gone. The weak pointer then fails to lock and
    // the click does nothing; a strong one would keep the panel alive through its own buttons. It
    // needs the panel to be owned by a shared_ptr.
    const std::weak_ptr<MVToolOptionsController> weak = weak_from_this();
    const auto addButton = [&](const QString& title, void (MVTextToolController::*action)()) {
        auto* button = new QPushButton(title, view);
        button->setObjectName(title);
        // Handled once the button's signal has returned: the editing it ends takes views away.
        QObject::connect(button, &QPushButton::clicked, view, [weak, action] {
            if (const auto panel = std::dynamic_pointer_cast<MVTextToolController>(weak.lock())) ((*panel).*action)();
        }, Qt::QueuedConnection);
        layout->addWidget(button);
        return button;
    };
    keyboardButton_ = addButton(QStringLiteral("Keyboard"), &MVTextToolController::keyboardTapped);
    cancelButton_ = addButton(QStringLiteral("Cancel"), &MVTextToolController::cancelTapped);
    doneButton_ = addButton(QStringLiteral("Done"), &MVTextToolController::doneTapped);
    return view;
}

void MVTextToolController::viewDidLoad() {
    MVToolOptionsController::viewDidLoad();
    // Width and origin changes share one handler, since either calls for the view to be placed
    // again.
    observers_ = {
        KivObserver::observeNotification(KivTextTool::BeginEditingRequestNotification, this,
                                         &MVTextToolController::beginEditingText),
        KivObserver::observeNotification(KivImage3::TextToolEndEditingRequestNotification, this,
                                         &MVTextToolController::endEditingText),
        KivObserver::observeNotification(KivTextTool::ContinueEditingRequestNotification, this,
                                         &MVTextToolController::continueEditingText),
        KivObserver::observeNotification(KivTextTool::TextWidthChangedNotification, this,
                                         &MVTextToolController::textGeometryChanged),
        KivObserver::observeNotification(KivTextTool::TextOriginChangedNotification, this,
                                         &MVTextToolController::textGeometryChanged),
        KivObserver::observeNotification(KivTextTool::StringChangedNotification, this,
                                         &MVTextToolController::textStringChanged),
        KivObserver::observeNotification(KivCanvas::TransformDidChangeNotification, this,
                                         &MVTextToolController::canvasTransformChanged),
        KivObserver::observeNotification(KivFontManager::FontListDidChangeNotification, this,
                                         &MVTextToolController::fontListChanged),
    };
    // The buttons have just been created enabled; this matches them to whether the image is typing
    // now.
    updateButtons();
}

// The style view needs the tool's properties, so it is left as it was while the current tool isn't
// a text tool. The title is refreshed either way.
void MVTextToolController::configure() {
    MVToolOptionsController::configure();
    const auto tool = textTool();
    if (fontStyleView_ && tool)
        fontStyleView_->configure(KivTextTool::FontUnderlineKey, KivTextTool::FontStrikethroughKey,
                                  KivTextTool::FontTypefaceObjectName, tool->fontFamily().value_or(QString()),
                                  tool->properties());
    if (fontPopUpButton_) fontPopUpButton_->updateTitle();
}

// The view goes before the base class cleans up, because removeTextView still asks for the tool to
// end its undo manager.
void MVTextToolController::cleanup() {
    removeTextView();
    MVToolOptionsController::cleanup();
}

// A provider, when set, takes precedence over the active document. The result is null without a
// document or when its canvas isn't a widget, and callers must check for that.
QWidget* MVTextToolController::canvasView() const {
    if (canvasViewProvider_) return canvasViewProvider_();
    const auto document = KivToolDocument::active();
    return document ? qobject_cast<QWidget*>(document->canvasView()) : nullptr;
}

std::shared_ptr<KivTextTool> MVTextToolController::textTool() const {
    return std::dynamic_pointer_cast<KivTextTool>(tool());
}

std::shared_ptr<KivImage3> MVTextToolController::activeImage() {
    const auto document = std::dynamic_pointer_cast<KivImageDocument>(KivToolDocument::active());
    return document ? document->image() : nullptr;
}

// Null when there is no image or its active layer isn't a text layer; the handlers take that as
// nothing to type into.
std::shared_ptr<KivTextLayer> MVTextToolController::typedLayer() {
    const auto image = activeImage();
    return image ? std::dynamic_pointer_cast<KivTextLayer>(image->textTypeActiveLayer()) : nullptr;
}

void MVTextToolController::updateButtons() {
    const auto image = activeImage();
    const bool typing = image && image->isTyping();
    // The pointers are null until loadView has run and once the buttons are destroyed, hence the
    // check.
    for (QPushButton* button : {doneButton_.data(), cancelButton_.data(), keyboardButton_.data()})
        if (button) button->setEnabled(typing);
}

// Ends the view's life in an order that keeps callbacks quiet. textView_ is cleared and the
// delegate taken away before the focus is given up, so whatever that triggers finds no view to act
// on. Calling it again without a view does nothing.
void MVTextToolController::removeTextView() {
    if (!textView_) return;
    if (const auto tool = textTool()) tool->endTempUndoManager();
    MVTextView* view = textView_;
    textView_ = nullptr;
    view->setTextDelegate({});
    view->resignFirstResponder();
    view->hide();
    // The bar is hidden separately, as hiding the view alone isn't relied on to take it away.
    if (view->bar()) view->bar()->hide();
    // Later: the request may come from a press inside the view.
    view->deleteLater();
}

// --- Requests ---------------------------------------------------------------------------------------------

void MVTextToolController::beginEditingText(const Notification& notification) {
    // Starts typing on the active text layer. Whatever view was open is removed before the checks,
    // so a request that can't be met still leaves no old view behind.
    const auto layer = typedLayer();
    const auto tool = textTool();
    const auto document = KivToolDocument::active();
    updateButtons();
    removeTextView();
    if (!layer || !tool || !document) return;
    const QVariantMap object = notification.object().toMap();
    const bool justAdded = object.value(QStringLiteral("justAdded")).toBool();
    const QPointF location = object.value(QStringLiteral("location")).toPointF();
    // The typing copies must be in place before the bounds are measured, because
    // textBoundsInDocumentSpace reads the typing width. The offset restarts at zero, so the
    // anchors set below describe the text before it is moved.
    layer->setTypingString(layer->string());
    layer->setTypingTextWidth(layer->textWidth());
    layer->setTypingTextOffset(CGPointMake(0, 0));
    const CGRect bounds = textBoundsInDocumentSpace(*layer);
    // Text without bounds has no corner to use, so the clicked point becomes the anchor.
    textViewTopLeftInDocumentSpace_ = CGRectIsNull(bounds) ? CGPointMake(location.x(), location.y()) : bounds.origin;
    QWidget* canvas = canvasView();
    QWidget* host = canvas ? canvas->parentWidget() : nullptr;
    // The view is a sibling of the canvas, so without a parent widget it has nowhere to go. The
    // layer's typing values are already set by then.
    if (!host) return;
    textView_ = new MVTextView(host, tool->properties());
    textView_->setTextDelegate(std::dynamic_pointer_cast<MVTextViewDelegate>(shared_from_this()));
    textView_->setAttributedText(layer->string());
    textView_->show();
    textView_->raise();
    if (textView_->bar()) textView_->bar()->raise();
    // Taking the focus can report a selection before the view is placed; the flag makes
    // textSelectionDidChange ignore it.
    updatingSelection_ = true;
    textView_->becomeFirstResponder();
    updatingSelection_ = false;
    // Placed from the document anchor first, because the view-space anchor isn't known until the
    // view has a position. That position is read back just below and serves the later calls that
    // pass true.
    updateTextViewFrameSavingTopLeft(false);
    if (!textView_) return;
    textViewTopLeftInViewSpace_ = CGPointMake(textView_->x(), textView_->y());
    // New text is selected whole so that typing replaces it. Existing text gets an empty range, a
    // caret, at the index the layer finds for the clicked point. The selection flag is off here,
    // so a report from the view does bring the panel's settings in line with the text.
    if (justAdded)
        textView_->selectAll();
    else
        textView_->setSelectedRange(
            KivTextTool::Range{layer->glyphIndexForLocation(CGPointMake(location.x(), location.y())), 0});
    // Gives the tool the selection just made as the range for its typing undo.
    updateUndoSelectedText();
    tool->startTempUndoManager();
}

void MVTextToolController::endEditingText(const Notification&) {
    removeTextView();
    updateButtons();
    // The size list goes with the typing it was for.
    if (fontSizePopUpButton_) fontSizePopUpButton_->closeList();
}

// The focus comes first and the caret is then moved to the location of the request, so focusing
// can't override it.
void MVTextToolController::continueEditingText(const Notification& notification) {
    if (!textView_) return;
    textView_->becomeFirstResponder();
    textView_->updateInsertionPointWithViewLocation(notification.object().toMap().value(QStringLiteral("location")).toPointF());
}

void MVTextToolController::keyboardTapped() {
    if (!textView_) return;
    textView_->becomeFirstResponder();
    // Pressing the button may have moved the focus, so the view's earlier selection is put back
    // with it.
    textView_->restoreSelectedRange();
}

// Hands the decision to the tool. The view isn't removed here; that happens in endEditingText when
// the end request arrives, and cancelTapped works the same way.
void MVTextToolController::doneTapped() {
    if (const auto tool = textTool()) tool->done();
}

void MVTextToolController::cancelTapped() {
    if (const auto tool = textTool()) tool->cancel();
}

void MVTextToolController::textGeometryChanged(const Notification&) { updateTextViewFrameSavingTopLeft(true); }

// Takes over a string and selection that come from outside the view. Unlike textDidChange it adds
// no undo step. The layer's typing string is set even when no view is open.
void MVTextToolController::textStringChanged(const Notification& notification) {
    const auto layer = typedLayer();
    const QVariantMap object = notification.object().toMap();
    const auto string = object.value(QStringLiteral("string")).value<AttributedString>();
    const auto range = object.value(QStringLiteral("range")).value<KivTextTool::Range>();
    if (layer) layer->setTypingString(string);
    if (textView_) {
        // Setting the text and then the range can report passing selections, which would overwrite
        // the tool's properties with those of a caret in the wrong place.
        updatingSelection_ = true;
        textView_->setAttributedText(string);
        textView_->setSelectedRange(range);
        updatingSelection_ = false;
    }
    updateTextViewFrameSavingTopLeft(true);
}

// Zooming or panning makes the saved view-space anchor stale. The view is first placed without its
// typing offset to get a fresh anchor, then placed again with the offset added; saving the
// position after the second step would count the offset twice from then on.
void MVTextToolController::canvasTransformChanged(const Notification&) {
    if (!textView_) return;
    updateTextViewFrameSavingTopLeft(false);
    if (!textView_) return;
    textViewTopLeftInViewSpace_ = CGPointMake(textView_->x(), textView_->y());
    updateTextViewFrameSavingTopLeft(true);
}

void MVTextToolController::fontListChanged(const Notification&) {
    if (fontPopUpButton_) fontPopUpButton_->updateTitle();
    if (textView_) textView_->updateKeyboardAccessoryView();
}

void MVTextToolController::textViewDidBeginEditing(QTextEdit*) {
    // While editing, the view takes the mouse itself, undoing what textViewDidEndEditing sets.
    if (textView_) textView_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void MVTextToolController::textViewDidEndEditing(QTextEdit*) {
    // Clicks on the text then reach the canvas and the tool, which places the caret.
    if (textView_) textView_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

// --- Edits and selection from the view -----------------------------------------------------------------------

void MVTextToolController::textDidChange(const AttributedString& text) {
    const auto tool = textTool();
    const auto layer = typedLayer();
    // The undo step is added while the layer still has the earlier typing string; the new text
    // replaces it on the next line.
    if (tool && textView_) tool->addTypingUndoStepWithUndoRange(textView_->selectedRange());
    if (layer) layer->setTypingString(text);
    updateTextViewFrameSavingTopLeft(true);
}

void MVTextToolController::textSelectionDidChange(KivTextTool::Range range) {
    // Ignores selection changes this class causes itself, for which updatingSelection_ is set.
    if (updatingSelection_ || !textView_) return;
    const auto tool = textTool();
    if (!tool) return;
    // Updating the tool's properties comes back through presetItemChanged. While this flag is set
    // the update methods return early, so merely selecting text never rewrites it.
    textSelectionDidChangeFunction_ = true;
    // A selection is read from its characters. A caret has none, so the typing attributes, those
    // the next typed character will get, are used.
    if (range.length > 0)
        tool->updatePropertiesWithString(textView_->attributedText(), range);
    else
        tool->updatePropertiesWithAttributes(textView_->typingAttributes());
    if (MVAppController* app = MVAppController::sharedInstance()) app->dismissPopoverIfNecessary(false, nullptr);
    textSelectionDidChangeFunction_ = false;
    // The calls above leave this class and may end the editing, so the view is checked again
    // before it gets the focus back.
    if (!textView_) return;
    textView_->becomeFirstResponder();
    updateUndoSelectedText();
}

void MVTextToolController::updateUndoSelectedText() {
    if (const auto tool = textTool(); tool && textView_) tool->updateTypingUndoRange(textView_->selectedRange());
}

// --- Pushing settings into the text ----------------------------------------------------------------------------

void MVTextToolController::presetItemChanged(const Notification& notification) {
    MVToolOptionsController::presetItemChanged(notification);
    const auto tool = textTool();
    if (!tool) return;
    const QVariantMap change = notification.object().toMap();
    const auto item = change.value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    const QString key = change.value(QStringLiteral("key")).toString();
    if (!item) return;
    // The colour is a preset item of its own, so changes inside it arrive with that item;
    // replacing it arrives as the tool's "color" key below. Both lead to the same update.
    if (item == tool->color()) {
        updateColorInSelectedText();
        return;
    }
    // Changes to other items have no effect on the text.
    if (item != tool) return;
    const auto integer = [&tool](const QString& name) { return tool->properties()->integerForKey(name); };
    if (key == QStringLiteral("color")) {
        updateColorInSelectedText();
    } else if (key == KivTextTool::FontFamilyObjectName || key == KivTextTool::FontTypefaceObjectName) {
        if (fontPopUpButton_) fontPopUpButton_->updateTitle();
        if (textView_) textView_->updateKeyboardAccessoryView();
        // Only a new family changes the list of typefaces; a new typeface within it doesn't.
        if (fontStyleView_ && key == KivTextTool::FontFamilyObjectName)
            fontStyleView_->updateFromFontFamily(tool->fontFamily().value_or(QString()));
        updateFontInSelectedText();
    } else if (key == KivTextTool::FontSizeKey) {
        updateFontSizeInSelectedText();
    } else if (key == KivTextTool::FontUnderlineKey) {
        updateSelectedTextWithAttribute(KivTextAttribute::UnderlineStyle, integer(key));
    } else if (key == KivTextTool::FontStrikethroughKey) {
        updateSelectedTextWithAttribute(KivTextAttribute::StrikethroughStyle, integer(key));
    } else if (key == KivTextTool::TextSuperscriptKey) {
        updateSelectedTextWithAttribute(KivTextAttribute::Superscript, integer(key));
    } else if (key == KivTextTool::TextAlignmentKey) {
        updateTextAlignmentInSelectedText();
    } else if (key == KivTextTool::TextLineHeightKey) {
        const float height = tool->properties()->floatForKey(key);
        updateWholeLinesWith([height](const AttributedString& s, qsizetype at, qsizetype length) {
            return stringWithLineHeight(s, height, at, length);
        });
    } else if (key == KivTextTool::TextKerningKey) {
        const qint32 kerning = integer(key);
        updateWholeLinesWith([kerning](const AttributedString& s, qsizetype at, qsizetype length) {
            return stringWithKerning(s, kerning, at, length);
        });
    }
}

void MVTextToolController::updateColorInSelectedText() {
    const auto tool = textTool();
    const auto item = tool ? std::dynamic_pointer_cast<KivColorPresetItem>(tool->color()) : nullptr;
    if (!item) return;
    const Color c = item->color();
    // The alpha is fixed at 1, so text is coloured opaque whatever opacity the colour item has.
    updateSelectedTextWithAttribute(KivTextAttribute::ForegroundColor,
                                    QColor::fromRgbF(float(c.red()), float(c.green()), float(c.blue()), 1.0f));
}

void MVTextToolController::updateSelectedTextWithAttribute(int attribute, const QVariant& value) {
    updateSelectedTextWith(
        [attribute, value](const AttributedString& s, qsizetype at, qsizetype length) {
            return stringWithValue(s, value, attribute, at, length);
        },
        attribute, value);
}

// Applies a change to the selection or, at a caret, to what is typed next. With {2, 3} selected,
// `change` gets 2 and 3 and `typingValue` goes unused; with {2, 0} only `typingValue` counts and
// the text stays as it is.
void MVTextToolController::updateSelectedTextWith(const TextChange& change, int attribute, const QVariant& typingValue) {
    if (textSelectionDidChangeFunction_ || !textView_) return;
    // Held until the text and selection are back in place, so the steps between aren't taken for
    // the user's own selection.
    updatingSelection_ = true;
    const KivTextTool::Range r = textView_->selectedRange();
    if (r.length > 0)
        replaceTextKeepingSelection(change(textView_->attributedText(), qsizetype(r.location), qsizetype(r.length)), r);
    else
        textView_->updateValueForTypingAttribute(attribute, typingValue);
    updatingSelection_ = false;
    // Typing attributes are refreshed last, from the text as it now stands.
    if (textView_) textView_->updateTypingAttributes();
}

// Swaps in text whose attributes changed but whose characters did not, which is why the old range
// still fits. The caller must have a view open and updatingSelection_ set. The selection is
// restored last, since setting the text can move it.
void MVTextToolController::replaceTextKeepingSelection(const AttributedString& changed, KivTextTool::Range range) {
    textView_->setAttributedText(changed);
    // As an edit: an undo step, the layer's typing string and the view's place.
    textDidChange(changed);
    // textDidChange places the view and calls the tool, so the view is checked again.
    if (textView_) textView_->setSelectedRange(range);
}

// Changes the face and leaves sizes alone: a selection with runs at 12 and 30 points keeps both.
// At a caret the size comes from the typing attributes, and from the tool's font only if they hold
// none.
void MVTextToolController::updateFontInSelectedText() {
    const auto tool = textTool();
    if (!textView_ || !tool) return;
    const QVariant font = tool->fontFromProperties();
    // Typed text takes the face at the size it is typed at.
    const QVariant typing = textView_->typingAttributes().value(KivTextAttribute::Font);
    const float size = typing.isValid() ? KivTextAttribute::fontSize(typing) : KivTextAttribute::fontSize(font);
    updateSelectedTextWith(
        [font](const AttributedString& s, qsizetype at, qsizetype length) {
            return stringWithFontKeepingFontSize(s, font, at, length);
        },
        KivTextAttribute::Font, KivTextAttribute::font(KivTextAttribute::fontName(font), size));
}

// The counterpart of updateFontInSelectedText: sets the size and leaves each face alone. At a
// caret the name comes from the typing attributes, or from the tool's font when they have none.
void MVTextToolController::updateFontSizeInSelectedText() {
    const auto tool = textTool();
    if (!textView_ || !tool) return;
    // Whole points: the integer read drops the fraction.
    const int size = tool->properties()->integerForKey(KivTextTool::FontSizeKey);
    const QVariant typing = textView_->typingAttributes().value(KivTextAttribute::Font);
    const QString name = typing.isValid() ? KivTextAttribute::fontName(typing)
                                          : KivTextAttribute::fontName(tool->fontFromProperties());
    updateSelectedTextWith(
        [size](const AttributedString& s, qsizetype at, qsizetype length) {
            return stringWithFontSize(s, float(size), at, length);
        },
        KivTextAttribute::Font, KivTextAttribute::font(name, float(size)));
}

void MVTextToolController::updateTextAlignmentInSelectedText() {
    const auto tool = textTool();
    if (!tool) return;
    // The tool numbers alignments its own way; the attributed text needs the system's numbering,
    // so the value is converted before it is stored.
    const int alignment =
        KivFontManager::kivTextAlignmentToSystemTextAlignment(tool->properties()->integerForKey(KivTextTool::TextAlignmentKey));
    updateWholeLinesWith([alignment](const AttributedString& s, qsizetype at, qsizetype length) {
        return stringWithTextAlignment(s, alignment, at, length);
    });
}

// Like updateSelectedTextWith, but for settings that belong to lines. There is no caret case: a
// caret in the middle of a line changes that whole line. The change covers the widened range,
// while the user's own selection `r` is what gets restored.
void MVTextToolController::updateWholeLinesWith(const TextChange& change) {
    if (textSelectionDidChangeFunction_ || !textView_) return;
    updatingSelection_ = true;
    const KivTextTool::Range r = textView_->selectedRange();
    const AttributedString text = textView_->attributedText();
    const KivTextTool::Range lines = wholeLinesRange(text.string, r);
    replaceTextKeepingSelection(change(text, qsizetype(lines.location), qsizetype(lines.length)), r);
    updatingSelection_ = false;
    if (textView_) textView_->updateTypingAttributes();
}

// --- Placement -----------------------------------------------------------------------------------------------

double MVTextToolController::canvasScale() {
    const auto document = KivToolDocument::active();
    if (!document) return 0;
    const CGPoint origin = document->convertPointFromDocumentSpace(CGPointMake(0, 0));
    const CGPoint unit = document->convertPointFromDocumentSpace(CGPointMake(1, 0));
    return std::hypot(unit.x - origin.x, unit.y - origin.y);
}

CGRect MVTextToolController::textBoundsInDocumentSpace(KivTextLayer& layer) const {
    // An open view has the current text, so it is measured in preference to the layer's stored
    // string.
    const AttributedString text = textView_ ? textView_->attributedText() : layer.string();
    // Pixels per point: at 144 dpi s is 2, so a typing width of 300 pixels is laid out at 150
    // points, and the bounds are multiplied by 2 again before the layer's transform. A resolution
    // of zero or less passes width 0 and avoids the division.
    const double s = layer.resolution() / 72.0;
    const float width = layer.typingTextWidth();
    const CGRect points = KivRenderTextOperation::textualInPointsForString(text, s > 0 ? float(width / s) : 0.0f);
    if (CGRectIsNull(points)) return points;
    return CGRectApplyAffineTransform(
        CGRectMake(points.origin.x * s, points.origin.y * s, points.size.width * s, points.size.height * s),
        layer.textTransform());
}

// Computes the view's rectangle in the coordinates of the canvas's parent. The result is null
// without a document or when the text has no bounds.
CGRect MVTextToolController::textViewFrame(KivTextLayer& layer, CGPoint offset) const {
    const auto document = KivToolDocument::active();
    const CGRect bounds = textBoundsInDocumentSpace(layer);
    if (!document || CGRectIsNull(bounds)) return CGRectNull;
    const double s = canvasScale();
    const double w = bounds.size.width, h = bounds.size.height;
    // The centre is converted, not the corner, because a turned canvas moves the corners while the
    // view itself stays upright. The size is then laid around it: centre (200, 120), bounds 50 by
    // 20 and scale 2 give the rectangle (150, 100, 100, 40).
    CGPoint c = document->convertPointFromDocumentSpace(CGPointMake(
        textViewTopLeftInDocumentSpace_.x + offset.x + w / 2, textViewTopLeftInDocumentSpace_.y + offset.y + h / 2));
    // From the canvas view into the view that holds both it and the editing view.
    if (QWidget* canvas = canvasView()) {
        c.x += canvas->x();
        c.y += canvas->y();
    }
    return CGRectMake(c.x - w * s / 2, c.y - h * s / 2, w * s, h * s);
}

QSizeF MVTextToolController::textViewUnitScale(KivTextLayer& layer) const {
    const CGAffineTransform t = layer.textTransform();
    // The view's points are the screen's logical pixels: the zoom in those needs no screen scale.
    const double scale = unitScale(std::hypot(t.a, t.b), layer.resolution(), 1.0, canvasScale());
    return {scale, scale};
}

// Places the view and passes it all it needs to draw. With `saving` false the origin comes from
// the document anchor without the typing offset, which is how a new view-space anchor is found;
// with true it is the saved view-space anchor plus the offset. Without a text layer nothing
// happens.
void MVTextToolController::updateTextViewFrameSavingTopLeft(bool saving) {
    const auto layer = typedLayer();
    if (!layer) return;
    const CGPoint offset = layer->typingTextOffset();
    CGRect f = textViewFrame(*layer, saving ? offset : CGPointMake(0, 0));
    const QSizeF u = textViewUnitScale(*layer);
    const double s = canvasScale();
    if (saving && !CGRectIsNull(f))
        f.origin = CGPointMake(textViewTopLeftInViewSpace_.x + s * offset.x, textViewTopLeftInViewSpace_.y + s * offset.y);
    // The tool works in the canvas view's points; the editing view sits in the canvas's parent.
    if (const auto tool = textTool()) {
        const QWidget* canvas = canvasView();
        CGRect onCanvas = f;
        // Undoes the shift textViewFrame added: with the canvas at x 40, a view at 106 is at 66
        // for the tool. A null frame is passed on as it is, since its origin isn't a position.
        if (canvas && !CGRectIsNull(f)) onCanvas.origin = CGPointMake(f.origin.x - canvas->x(), f.origin.y - canvas->y());
        tool->setTextViewFrameInScreenSpace(onCanvas);
    }
    // The tool gets its frame even when no view is open; the rest concerns the view alone.
    if (!textView_) return;
    const CGRect bounds = textBoundsInDocumentSpace(*layer);
    textView_->setSizeInPixels(CGRectIsNull(bounds) ? QSizeF() : QSizeF(bounds.size.width, bounds.size.height));
    textView_->setResolution(float(layer->resolution()));
    textView_->setInterpolation(interpolationForZoom(s));
    const float width = layer->typingTextWidth();
    // A layer without a typing width takes the measured width, so setSizeInPixels has to come
    // first.
    textView_->setTextualSize(QSizeF(width > 0 ? width : textView_->sizeInPixels().width(), 0));
    const QRectF frame = clampedFrame(f);
    // The view passes through a frame 10 pixels larger on each side, so 100 by 40 is first 120 by
    // 60. The two frames differ, so at least one call changes the view's geometry even if the
    // final frame is the one it had. The last call decides where it rests.
    textView_->updateFrame(frame.adjusted(-10, -10, 10, 10), u);
    textView_->updateFrame(frame, u);
}

// Builds the rows of the font list, with the user's own families ahead of the others. The list is
// empty without a font manager.
QVariantList MVTextToolController::arrayTableItems() {
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    if (!manager) return {};
    QVariantList items;
    // Both lists come sorted without regard to case.
    const QStringList families = manager->usersSortedFamilyNames() + manager->sortedFamilyNames();
    for (const QString& family : families) {
        QVariantMap item{
            {"uniqId", family}, {"title", family}, {"popOnSelect", false}, {"deletable", manager->canDeleteFamily(family)}};
        // The row gets a font only if the face can draw the family's name; for a symbol face the
        // key is left out.
        if (const auto font = fontDrawing(family, manager->defaultPostscriptNameForFamilyName(family), 20))
            item.insert("font", *font);
        const QStringList typefaces = manager->sortedTypefaceNamesForFamilyName(family);
        // A family with a single typeface gets no "subitems", and updateSelectedItem relies on
        // that to leave such rows alone. Subitems are identified by PostScript name, rows by
        // family name.
        if (typefaces.size() >= 2) {
            QVariantList subitems;
            for (const QString& typeface : typefaces) {
                const QString postscriptName = manager->postscriptNameForFamilyName(family, typeface);
                QVariantMap subitem{{"uniqId", postscriptName}, {"title", typeface}, {"popOnSelect", true}};
                if (const auto font = fontDrawing(typeface, postscriptName, 20)) subitem.insert("font", *font);
                subitems << subitem;
            }
            item.insert("subitems", subitems);
        }
        items << item;
    }
    return items;
}

// True as soon as one family can be deleted; an empty list gives false.
bool MVTextToolController::isArrayTableEditable(const QVariantList& items) {
    return std::any_of(items.begin(), items.end(),
                       [](const QVariant& item) { return item.toMap().value("deletable").toBool(); });
}

// Marks which typeface is chosen in a family's row. If the family lacks the named typeface, its
// default one is marked, so the selection still points at a face of that family.
void MVTextToolController::updateSelectedItem(QVariantMap& item, const QString& familyName,
                                              const QString& typefaceName) {
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    if (!manager || !item.contains("subitems") || familyName.isEmpty()) return;
    item.insert("selectedSubitemId", manager->fontExistsForFamilyName(familyName, typefaceName)
                                         ? manager->postscriptNameForFamilyName(familyName, typefaceName)
                                         : manager->defaultPostscriptNameForFamilyName(familyName));
}

// Returns a font for showing `text` in its own face, or nothing if the face is unknown, can't be
// loaded or can't draw every character other than spaces. One missing character rejects the face,
// so a name is never shown partly in a substitute font.
std::optional<QFont> MVTextToolController::fontDrawing(const QString& text, const QString& postscriptName,
                                                      double points) {
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    const std::optional<KivFontRecord> record = manager ? manager->getDictForPostscriptName(postscriptName) : std::nullopt;
    if (!record) return std::nullopt;
    // The file's own names, which the window system's font list knows it by.
    const QRawFont raw = manager->rawFontForPostscriptName(postscriptName, points);
    if (!raw.isValid()) return std::nullopt;
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Spaces have no outline and would fail the empty-box test below, so "Gill Sans" would be
        // rejected for its gap.
        if (text[i].isSpace()) continue;
        // A character the face lacks, or draws as nothing.
        if (!raw.supportsCharacter(text[i]) || i >= glyphs.size() || raw.boundingRect(glyphs[i]).isEmpty())
            return std::nullopt;
    }
    QFont font(raw.familyName());
    font.setStyleName(raw.styleName());
    font.setPointSizeF(points);
    return font;
}
