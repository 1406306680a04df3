/*
 * Keeps a layer's text as an attributed string, an affine transform and a text width, and draws it
 * into tiles on the CPU. Edits to these end in generateTextLayerBuffer(), which settles the fonts,
 * fits the buffer, hands the state to the render operation and redraws the tiles. An interactive
 * transform runs from startTransforming() through setPerspectiveTransform() and, if accepted,
 * applyTransforming() to endTransforming(). Undo steps hold the old text and transform and go back
 * through setStringAndTransform(). A saved entry that could not be read is kept whole and is not
 * drawn.
 */
#include "engine/document/KivTextLayer.h"

#include "engine/document/KivMergerImage.h"
#include "engine/document/KivTextLayerImage.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/text/KivFontManager.h"
#include "engine/text/KivRenderTextOperation.h"
#include "engine/text/KivTextAttribute.h"
#include "engine/text/NSAttributedStringAdditions.h"
#include "foundation/MVDocumentError.h"
#include "foundation/NSErrorMVError.h"
#include "platform/UndoManager.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

// Names both the layer property and the render operation's parameter.
const QString KivTextLayer::TextWidthKey = QStringLiteral("textWidth");

namespace {
const QString kFormat = QStringLiteral("format");
const QString kString = QStringLiteral("string");
// The size a run without a font is given.
constexpr float kDefaultFontSize = 50.0f;

// Null when the image is absent or of another kind, so callers test the result.
std::shared_ptr<KivTextLayerImage> textImage(const std::shared_ptr<KivMergerImage>& image) {
    return std::dynamic_pointer_cast<KivTextLayerImage>(image);
}

double roundHalfAway(double value) { return std::round(value); }
}  // namespace

// --- Creation ---------------------------------------------------------------------------------------------

std::shared_ptr<KivTextLayer> KivTextLayer::makeWithString(const std::shared_ptr<KivMergerImage>& image,
                                                           const AttributedString& string, CGPoint origin) {
    // Text starts on whole pixels: an origin of (10.5, -2.5) becomes (11, -3).
    return makeWithTransform(image, string,
                             CGAffineTransformMakeTranslation(roundHalfAway(origin.x), roundHalfAway(origin.y)));
}

std::shared_ptr<KivTextLayer> KivTextLayer::makeWithTransform(const std::shared_ptr<KivMergerImage>& image,
                                                              const AttributedString& string,
                                                              CGAffineTransform transform) {
    auto layer = KivMerger::makeWithImage<KivTextLayer>(image);
    // Transform and text must be in place before the buffer is generated, because its rectangle is
    // measured from both.
    layer->transform_ = transform;
    // User fonts are registered before the first layout.
    (void)KivFontManager::sharedInstance();
    layer->setTextWithoutUnusedAttributes(string);
    layer->generateTextLayerBuffer();
    return layer;
}

void KivTextLayer::initFromDictionary(const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) {
    KivContentMerger::initFromDictionary(dictionary, image);
    // An absent or non-numeric entry reads as 0.
    const auto number = [&](const char* key) { return dictionary.value(QString::fromLatin1(key)).toDouble(); };
    transform_ = CGAffineTransformMake(number("a"), number("b"), number("c"), number("d"), number("tx"), number("ty"));
    const QString format = dictionary.value(kFormat).toString();
    std::optional<AttributedString> text;
    QStringList missing;
    if (format == QStringLiteral("json") && dictionary.value(kString).canConvert<QVariantMap>()) {
        const QJsonObject json = QJsonObject::fromVariantMap(dictionary.value(kString).toMap());
        missing = missingFontsInJSONDict(json);
        text = attributedStringWithJSONDict(json);
    } else if (format == QStringLiteral("rtf") && dictionary.value(kString).typeId() == QMetaType::QString) {
        text = attributedStringWithRTFString(dictionary.value(kString).toString());
        if (text) {
            // Each missing font name is listed once, however many runs use it.
            for (const QVariant& name : fontsNamesInRange(*text, 0, text->string.size()))
                if (!name.isNull() && !KivFontManager::sharedInstance()->fontExistsForPostscriptName(name.toString()) &&
                    !missing.contains(name.toString()))
                    missing.append(name.toString());
        }
    }
    if (!text) {
        // Unknown format or unreadable text: kept as read, so that saving does
        // not replace it with an empty layer.
        unreadEntry_ = dictionary;
        // The new error goes on top of any error the document already has, so neither is lost.
        const auto host = textImage(image);
        if (host)
            host->setDocumentError(
                MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCorruptedDocument), host->documentError()));
        return;
    }
    // The text is still loaded when fonts are missing; the report names them and the runs keep
    // their font names.
    if (!missing.isEmpty() && image) generateMissingFontError(missing, *image);
    setTextWithoutUnusedAttributes(*text);
    generateTextLayerBuffer();
}

QVariantMap KivTextLayer::dictionaryValue() {
    // Returns the entry exactly as it was read, without the current transform or properties.
    if (isUnreadable()) return unreadEntry_;
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("a"), transform_.a);
    dictionary.insert(QStringLiteral("b"), transform_.b);
    dictionary.insert(QStringLiteral("c"), transform_.c);
    dictionary.insert(QStringLiteral("d"), transform_.d);
    dictionary.insert(QStringLiteral("tx"), transform_.tx);
    dictionary.insert(QStringLiteral("ty"), transform_.ty);
    dictionary.insert(kString, jsonDict(string_).toVariantMap());
    dictionary.insert(kFormat, QStringLiteral("json"));
    dictionary.insert(QStringLiteral("fonts"), fontsNamesInRange(string_, 0, string_.string.size()));
    const QVariantMap base = KivContentMerger::dictionaryValue();
    // Base entries go in last, so they win where a key occurs in both.
    for (auto it = base.begin(); it != base.end(); ++it) dictionary.insert(it.key(), it.value());
    return dictionary;
}

void KivTextLayer::commonInit() {
    KivContentMerger::commonInit();
    // The node and its operation exist before any text is set; the buffer is attached later by
    // updateContentBuffer().
    textNode_ = KivNode3::createNode();
    textNode_->setOperation(KivRenderTextOperation::createOperation());
    textNode_->setName(QStringLiteral("Text"));
    updateTextNodeName();
}

void KivTextLayer::cleanup() {
    // The layer's own buffer and node go before the base class cleans up. Resetting the pointers
    // lets later calls see that they are gone.
    if (buffer_) {
        buffer_->cleanup();
        buffer_.reset();
    }
    if (textNode_) {
        textNode_->cleanup();
        textNode_.reset();
    }
    KivContentMerger::cleanup();
}

KivMerger::MergerPtr KivTextLayer::copyWithImage(const std::shared_ptr<KivMergerImage>& image) const {
    const MergerPtr copy = KivContentMerger::copyWithImage(image);
    // The cast relies on the base copy having made a layer of this same class.
    const auto layer = std::static_pointer_cast<KivTextLayer>(copy);
    layer->transform_ = transform_;
    layer->string_ = string_;
    layer->unreadEntry_ = unreadEntry_;
    // The copy draws a buffer of its own instead of sharing this one's pixels.
    layer->generateTextLayerBuffer();
    return copy;
}

void KivTextLayer::setName(const QString& name) {
    KivContentMerger::setName(name);
    updateTextNodeName();
}

void KivTextLayer::updateTextNodeName() {
    // A layer named "Logo" gets a node named "Logo Context"; an unnamed layer's node keeps the
    // name it has.
    if (textNode_ && hasName()) textNode_->setName(QStringLiteral("%1 Context").arg(name()));
}

void KivTextLayer::buildProperties() {
    KivContentMerger::buildProperties();
    properties()->addProperty(makeProperty(QStringLiteral("Text Width"), 0, 100000, 0), TextWidthKey);
}

// --- Rendering --------------------------------------------------------------------------------------------

std::shared_ptr<KivRenderTextOperation> KivTextLayer::textOperation() const {
    // Null once cleanup() has released the node, which is why callers check it.
    return textNode_ ? std::dynamic_pointer_cast<KivRenderTextOperation>(textNode_->operation()) : nullptr;
}

int KivTextLayer::resolution() const {
    // A forced value wins while resizeWithScale() runs; then comes the document's own, cut to a
    // whole number and at least 1, then 72.
    if (forcedResolution_ > 0) return forcedResolution_;
    const auto document = image();
    const auto values = document ? document->properties() : nullptr;
    if (values && values->hasPropertyForKey(QStringLiteral("resolution")))
        return std::max(1, int(values->floatForKey(QStringLiteral("resolution"))));
    return 72;
}

float KivTextLayer::textWidth() const {
    return properties() && properties()->hasPropertyForKey(TextWidthKey) ? properties()->floatForKey(TextWidthKey)
                                                                         : 0.0f;
}

bool KivTextLayer::isImageTyping() const {
    const auto host = textImage(image());
    return host && host->isTyping();
}

void KivTextLayer::updateOperationsParameters() {
    KivContentMerger::updateOperationsParameters();
    const auto operation = textOperation();
    if (!operation) return;
    // The operation holds its own settings, so a change to the text, transform, width or
    // resolution reaches the drawing only after this has run.
    operation->setAttributedString(string_);
    operation->setParameter(resolution(), QStringLiteral("ppi"));
    operation->setParameter(isImageTyping(), QStringLiteral("hidden"));
    operation->setParameter(transform_.a, QStringLiteral("transformA"));
    operation->setParameter(transform_.b, QStringLiteral("transformB"));
    operation->setParameter(transform_.c, QStringLiteral("transformC"));
    operation->setParameter(transform_.d, QStringLiteral("transformD"));
    operation->setParameter(transform_.tx, QStringLiteral("transformTx"));
    operation->setParameter(transform_.ty, QStringLiteral("transformTy"));
    operation->setParameter(textWidth(), TextWidthKey);
}

void KivTextLayer::setTextWithoutUnusedAttributes(const AttributedString& string) {
    string_ = stringWithRemovedNotUsedAttributes(string);
}

void KivTextLayer::fixMissingFonts() {
    // Changes go into a copy while the runs are read from string_, so the walk does not see its
    // own edits. Only attributes change, so positions match in both. If the first three of six
    // characters have no font, position 0 and end 3 give them the default font, and the next run
    // starts at 3.
    AttributedString fixed = string_;
    qsizetype position = 0;
    for (const QVariant& font : fontsInRange(string_, 0, string_.string.size())) {
        // The run's extent: up to the next change of font.
        qsizetype end = position + 1;
        while (end < string_.string.size() && fontsInRange(string_, end, 1).value(0) == font) ++end;
        // A font this system lacks keeps its name, so that saving loses nothing;
        // the layout draws it with the default font.
        if (font.isNull())
            fixed = stringWithValue(fixed, KivTextAttribute::font(KivFontManager::defaultKivFontName(), kDefaultFontSize),
                                    KivTextAttribute::Font, position, end - position);
        position = end;
    }
    string_ = fixed;
}

void KivTextLayer::updateContentBuffer() {
    // Empty text has no buffer at all; the node is detached so that it does not keep the old one.
    if (string_.string.isEmpty()) {
        if (buffer_) buffer_->cleanup();
        buffer_.reset();
        if (textNode_) textNode_->setMipmapBuffer(nullptr);
        return;
    }
    const auto document = image();
    // During an interactive transform the buffer spans the document, because
    // setPerspectiveTransform() moves the text without refitting the buffer. Otherwise it is the
    // text's bounds, widened to whole pixels.
    CGRect rect = isTransforming() && document ? CGRectMake(0, 0, document->size().width, document->size().height)
                                               : CGRectIntegral(preciseRenderingBoundsInDocumentSpace());
    // No font size or text width may ask for more than the storage allows.
    const double limit = double(KivStorageManager::sharedInstance().maxImageSize());
    // Each side is at least 1 pixel and at most the limit; a limit of 0 counts as none.
    rect.size.width = std::max(1.0, limit > 0 ? std::min(rect.size.width, limit) : rect.size.width);
    rect.size.height = std::max(1.0, limit > 0 ? std::min(rect.size.height, limit) : rect.size.height);
    // An unchanged rectangle keeps its buffer. Its contents may still be out of date, and
    // generateTextLayerBuffer() redraws them.
    if (buffer_ && CGRectEqualToRect(buffer_->rectInDocumentSpace(), rect)) return;
    if (buffer_) buffer_->cleanup();
    buffer_ = createContentMipmapBufferWithRect(rect, rect.origin, 5);
    // The old buffer has been cleaned up, so the node must be pointed at the new one.
    if (textNode_) textNode_->setMipmapBuffer(buffer_);
    if (firstMipmapNode()) updateMipmapBufferRect();
}

void KivTextLayer::generateTextLayerBuffer() {
    if (isUnreadable()) return;
    // Fonts come first because the bounds measured by updateContentBuffer() depend on them; the
    // parameters must be set before any tile is drawn.
    fixMissingFonts();
    if (textNode_) textNode_->dirtyAll();
    updateContentBuffer();
    updateOperationsParameters();
    invalidateContentBounds();
    // Empty text ends here, as it has no buffer to draw into.
    if (!textNode_ || !buffer_) return;
    // Repeated because updateContentBuffer() may have given the node a different buffer since the
    // first call.
    textNode_->dirtyAll();
    const auto operation = textOperation();
    const auto level = buffer_->bufferInLevel(1);
    if (!operation || !level) return;
    level->updateTileDataIfNecessary();
    for (const auto& tile : level->allStorages()) {
        if (!tile) continue;
        // Each tile is locked only while it is drawn. The output is then reset, so the operation
        // does not hold on to a tile after its unlock.
        tile->lockInRAMToWrite();
        operation->setOutputStorage(tile);
        operation->processCPU();
        operation->setOutputStorage(nullptr);
        tile->unlock();
    }
}

// --- Geometry ---------------------------------------------------------------------------------------------

CGRect KivTextLayer::preciseRenderingBoundsInDocumentSpace() {
    const auto operation = textOperation();
    return operation ? operation->renderingRectInPixelsForString(string_, float(resolution()), transform_, textWidth())
                     : CGRectNull;
}

// Widened outwards to whole pixels, so partly covered edge pixels are included.
CGRect KivTextLayer::renderBoundsInDocumentSpace() { return CGRectIntegral(preciseRenderingBoundsInDocumentSpace()); }

CGRect KivTextLayer::preciseTextualBoundsInDocumentSpace() {
    const auto operation = textOperation();
    return operation ? operation->rectInPixelsForString(string_, float(resolution()), transform_, textWidth())
                     : CGRectNull;
}

CGRect KivTextLayer::contentBoundsInDocumentSpaceWithoutTransform() {
    const auto operation = textOperation();
    // Measures with the identity transform but the same resolution and width, which gives
    // resetTransform() the text's untransformed size.
    return operation ? CGRectIntegral(operation->renderingRectInPixelsForString(string_, float(resolution()),
                                                                                CGAffineTransformIdentity, textWidth()))
                     : CGRectNull;
}

std::size_t KivTextLayer::glyphIndexForLocation(CGPoint location) const {
    // Uses the same string, resolution, transform and width as the drawing, so hits match what is
    // shown.
    return KivRenderTextOperation::glyphIndexForString(string_, location, float(resolution()), transform_, textWidth());
}

bool KivTextLayer::isTouchingTextAtLocation(CGPoint location) const {
    return KivRenderTextOperation::isTouchingForString(string_, location, float(resolution()), transform_, textWidth());
}

// --- Typing -----------------------------------------------------------------------------------------------

void KivTextLayer::updateTyping() {
    // Redraws without an undo step or a changed() call; applyTyping() makes the lasting edit.
    invalidateParameters();
    generateTextLayerBuffer();
    if (const auto document = image()) document->updateCanvasContent();
}

void KivTextLayer::updateTransformFromTypingOffset() {
    // The offset moves into the transform and is then zeroed, so a second call adds nothing.
    transform_.tx += typingTextOffset_.x;
    transform_.ty += typingTextOffset_.y;
    typingTextOffset_ = CGPointMake(0, 0);
}

void KivTextLayer::applyTyping() {
    // Typing that leaves nothing but white space is dropped and the layer keeps its earlier text.
    if (typingString_.string.trimmed().isEmpty()) return;
    // Set before the call below, which lays out the text with this width.
    properties()->setFloat(typingTextWidth_, TextWidthKey);
    setStringAndTransform(typingString_, transform_);
}

void KivTextLayer::setStringAndTransform(const AttributedString& string, CGAffineTransform transform) {
    // Copied before anything changes, for the undo step below.
    const AttributedString oldString = string_;
    const CGAffineTransform oldTransform = transform_;
    // New text ends the unreadable state; otherwise the layer would go on saving the old entry and
    // skip drawing.
    unreadEntry_.clear();
    setTextWithoutUnusedAttributes(string);
    transform_ = transform;
    invalidateParameters();
    generateTextLayerBuffer();
    const auto document = image();
    if (document) {
        document->refreshCanvas();
        if (const auto undo = document->undoManager()) {
            // A weak pointer keeps the undo step from holding a deleted layer alive.
            const std::weak_ptr<KivTextLayer> weak = std::static_pointer_cast<KivTextLayer>(shared_from_this());
            undo->registerUndo([weak, oldString, oldTransform] {
                // Undoing runs this same method with the old values, which registers the opposite
                // step in turn.
                if (const auto layer = weak.lock()) layer->setStringAndTransform(oldString, oldTransform);
            });
        }
    }
    changed();
    if (document) document->updateLayerThumbnails();
}

// --- Transforms -------------------------------------------------------------------------------------------

void KivTextLayer::resetTransform() {
    // Recorded first, while the layer still has its old transform.
    addFullUndo();
    // Measured before transform_ is replaced, so the text can be put back around the same centre.
    // With the centre at x = 200 and a plain width of 81, the new x is 200 - 40.5 = 159.5, rounded
    // to 160.
    const CGRect shown = renderBoundsInDocumentSpace();
    const CGRect plain = contentBoundsInDocumentSpaceWithoutTransform();
    transform_ = CGAffineTransformMakeTranslation(roundHalfAway(CGRectGetMidX(shown) - plain.size.width * 0.5),
                                                  roundHalfAway(CGRectGetMidY(shown) - plain.size.height * 0.5));
    generateTextLayerBuffer();
    if (const auto document = image()) document->refreshCanvas();
}

void KivTextLayer::startTransforming() {
    // The base call goes first because updateContentBuffer() below chooses its rectangle by
    // isTransforming().
    KivContentMerger::startTransforming();
    transformBeforeTransform_ = transform_;
    // Stays false unless applyTransforming() runs, which is how endTransforming() recognises a
    // cancelled transform.
    transformApplied_ = false;
    updateContentBuffer();
}

void KivTextLayer::setPerspectiveTransform(const KivPerspectiveTransform& transform) {
    const CGAffineTransform affine = KivPerspectiveTransformGetAffineTransform(transform);
    // Each call starts again from the transform saved at the start, so successive previews replace
    // one another instead of adding up. In direct mode the given matrix is the whole transform.
    transform_ = transformDirect_ ? affine : CGAffineTransformConcat(transformBeforeTransform_, affine);
    if (textNode_) textNode_->dirtyAll();
    invalidateParameters();
    if (const auto document = image()) document->refreshCanvas();
}

void KivTextLayer::applyTransforming() {
    // Must precede the changes below: it saves the text and width as they still are, and the
    // transform from before the session.
    addFullUndo();
    transformApplied_ = true;
    const CGAffineTransform t = transform_;
    // Taking out the rotation of the x axis leaves k as the length of the (c, d) column, the
    // text's vertical scale.
    const double angle = std::atan2(t.b, t.a);
    const CGAffineTransform r = CGAffineTransformConcat(t, CGAffineTransformMakeRotation(-angle));
    const double k = std::sqrt(r.c * r.c + r.d * r.d);
    // A flattened or non-finite transform has no usable scale, so it is kept as it is.
    if (k > 0.0 && std::isfinite(k)) {
        // Moves the vertical scale from the matrix into font size and width, leaving the text's
        // appearance as it was. With scales 2 by 3, k is 3: the matrix becomes 2/3 by 1, size 20
        // becomes 60 and width 100 becomes 300, still 200 pixels across.
        CGAffineTransform unit = CGAffineTransformScale(t, 1.0 / k, 1.0 / k);
        unit.tx = t.tx;
        unit.ty = t.ty;
        transform_ = unit;
        properties()->setFloat(float(k * textWidth()), TextWidthKey);
        string_ = stringWithScale(string_, float(k));
    }
    KivContentMerger::applyTransforming();
}

void KivTextLayer::endTransforming() {
    // Direct mode lasts for one session.
    transformDirect_ = false;
    KivContentMerger::endTransforming();
    // Without an apply, the previewed transform is discarded.
    if (!transformApplied_) transform_ = transformBeforeTransform_;
    // Follows the base call so that the buffer can return from document size to the text's own
    // bounds.
    generateTextLayerBuffer();
    if (const auto document = image()) document->refreshCanvas();
}

void KivTextLayer::transform(const KivPerspectiveTransform& transform, int interpolation) {
    (void)interpolation;
    // Adds to the current transform in one step and registers no undo here. The interpolation is
    // not needed, since the text is drawn anew and no pixels are resampled.
    transform_ = CGAffineTransformConcat(transform_, KivPerspectiveTransformGetAffineTransform(transform));
    generateTextLayerBuffer();
    changed();
}

void KivTextLayer::resizeWithScale(CGSize scale, int newResolution) {
    // Read before the forced value is set, which would hide it.
    const int old = resolution();
    // Makes the layout below use the new resolution whatever the document still reports.
    forcedResolution_ = newResolution;
    const float ratio = float(newResolution) / float(old);
    // Text grows with the resolution by itself, so f holds what remains of the vertical scale.
    // Doubling the image and going from 72 to 144 gives ratio 2 and f = 1: font sizes stay and
    // only the position doubles.
    const float f = float(scale.height * (1.0 / ratio));
    // The part of the horizontal scale that font size cannot express. Doubling the width alone
    // gives q = 2, which stretches the x components a and c.
    const float q = float(scale.width / scale.height);
    properties()->setFloat(textWidth() * f, TextWidthKey);
    const CGAffineTransform t = transform_;
    transform_ = CGAffineTransformMake(t.a * q, t.b, t.c * q, t.d, t.tx * scale.width, t.ty * scale.height);
    string_ = stringWithScale(string_, f);
    generateTextLayerBuffer();
    changed();
    // Cleared after the redraw, so later layouts follow the document's resolution again.
    forcedResolution_ = 0;
}

void KivTextLayer::offsetBy(CGPoint offset) {
    transform_.tx += offset.x;
    transform_.ty += offset.y;
    // A move needs a redraw too, because the buffer's rectangle follows the text.
    generateTextLayerBuffer();
    changed();
}

void KivTextLayer::addFullUndo() {
    const auto document = image();
    const auto undo = document ? document->undoManager() : nullptr;
    if (!undo) return;
    const std::weak_ptr<KivTextLayer> weak = std::static_pointer_cast<KivTextLayer>(shared_from_this());
    // During a session transform_ holds a preview, so the step saves the transform from before it
    // began.
    const CGAffineTransform transform = isTransforming() ? transformBeforeTransform_ : transform_;
    const AttributedString string = string_;
    const float width = textWidth();
    undo->registerUndo([weak, string, transform, width] {
        if (const auto layer = weak.lock()) {
            // Restored separately because setStringAndTransform() does not set the width, and
            // first because that call redraws the text.
            layer->properties()->setFloat(width, TextWidthKey);
            layer->setStringAndTransform(string, transform);
        }
    });
}

// --- Missing fonts ----------------------------------------------------------------------------------------

void KivTextLayer::generateMissingFontError(const QStringList& names, KivMergerImage& image) {
    auto* host = dynamic_cast<KivTextLayerImage*>(&image);
    // Images that cannot hold a document error get no report.
    if (!host) return;
    const Error previous = host->documentError();
    // Names reported earlier are carried over, so several layers end up in one report: A, then A
    // and B, gives A and B.
    QStringList fonts = extractMissingFontsFromError(previous);
    for (const QString& name : names)
        if (!fonts.contains(name)) fonts.append(name);
    const Error report = MVDocumentErrorWithInfo(MVDocumentErrorMissingFontFiles, {{MVDocumentErrorFontsKey, fonts}});
    if (previous && previous.domain() == MVDocumentErrorDomain && previous.code() == MVDocumentErrorMissingFontFiles) {
        // An earlier report is replaced; whatever lay beneath it stays beneath.
        host->setDocumentError(previous.underlyingError()
                                   ? MVErrorWithUnderlyingError(report, *previous.underlyingError())
                                   : report);
    } else {
        host->setDocumentError(MVErrorWithUnderlyingError(report, previous));
    }
}

QStringList KivTextLayer::extractMissingFontsFromError(const Error& error) {
    // Searches from the outermost error inwards and returns the names from the first missing-font
    // report it meets.
    for (const Error* e = &error; e && e->isValid(); e = e->underlyingError().get()) {
        if (e->domain() != MVDocumentErrorDomain || e->code() != MVDocumentErrorMissingFontFiles) continue;
        const QVariant fonts = e->userInfo().value(MVDocumentErrorFontsKey);
        if (fonts.isValid()) return fonts.toStringList();
        // A report without a list is read from its text, between the last " (" and the next ") ":
        // "Add the files (Foo, Bar) first" gives Foo and Bar.
        QString suggestion = e->userInfo().value(Error::LocalizedRecoverySuggestionKey).toString();
        suggestion = suggestion.mid(suggestion.lastIndexOf(QStringLiteral(" (")) + 2);
        suggestion = suggestion.left(suggestion.indexOf(QStringLiteral(") ")));
        return suggestion.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    }
    // No such report in the chain gives an empty list, which generateMissingFontError() simply
    // adds to.
    return {};
}
