#pragma once

#include "engine/document/KivContentMerger.h"
#include "foundation/KivPerspectiveTransform.h"
#include "platform/AttributedString.h"
#include "platform/CGAffineTransform.h"
#include "platform/Error.h"

#include <QStringList>
#include <QVariantMap>

#include <cstddef>
#include <memory>

class KivMipmapBuffer;
class KivRenderTextOperation;

// A layer of editable text. It keeps an attributed string and an affine
// transform that places the laid-out text in the document (a layout point p,
// in points, lands at T(p · resolution / 72)), and renders the text into its
// own tiled buffer through its text node. Moving, transforming, resizing and
// editing re-render the text instead of resampling pixels.
//
// Stored as type "text": the transform ("a" ... "ty"), the text ("string", in
// the JSON form; "format" "json", or "rtf" for legacy RTF) and the fonts used
// ("fonts", written only). An entry whose text cannot be read opens as a layer
// that writes the entry back unchanged until its text is edited. A font this
// system lacks is reported when the layer is read, drawn with the default font
// and kept under its own name, so that every later save still names it.
class KivTextLayer : public KivContentMerger {
public:
    static const QString TextWidthKey;  // "textWidth": wrapping width in document pixels, 0 automatic

    static std::shared_ptr<KivTextLayer> makeWithString(const std::shared_ptr<KivMergerImage>& image,
                                                        const AttributedString& string, CGPoint origin);
    static std::shared_ptr<KivTextLayer> makeWithTransform(const std::shared_ptr<KivMergerImage>& image,
                                                           const AttributedString& string,
                                                           CGAffineTransform transform);

    void initFromDictionary(const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) override;
    QVariantMap dictionaryValue() override;
    void commonInit() override;
    void cleanup() override;
    MergerPtr copyWithImage(const std::shared_ptr<KivMergerImage>& image) const override;
    void setName(const QString& name) override;

    bool isTextType() const override { return true; }
    bool rasterizable() const override { return true; }
    int transformMethod() const override { return 3; }
    bool canBeTrimmed() const override { return true; }
    void trim() override {}
    bool hasEffects() const override { return true; }
    bool perspectiveTransformAllowed() const override { return false; }
    NodePtr contentNode() override { return textNode_; }
    void updateOperationsParameters() override;

    const AttributedString& string() const { return string_; }
    CGAffineTransform textTransform() const { return transform_; }
    void setTextTransform(CGAffineTransform transform) { transform_ = transform; }
    // The image's resolution (pixels per inch), or the one a resize is applying.
    int resolution() const;
    float textWidth() const;
    // Whether the stored entry could not be read (it is then written back as it was).
    bool isUnreadable() const { return !unreadEntry_.isEmpty(); }

    // --- Geometry (document pixels) ---------------------------------------------------------------
    CGRect preciseRenderingBoundsInDocumentSpace();
    CGRect renderBoundsInDocumentSpace();
    CGRect preciseTextualBoundsInDocumentSpace();
    CGRect contentBoundsInDocumentSpaceWithoutTransform();
    std::size_t glyphIndexForLocation(CGPoint location) const;
    bool isTouchingTextAtLocation(CGPoint location) const override;

    // --- Typing ---------------------------------------------------------------------------------------
    const AttributedString& typingString() const { return typingString_; }
    void setTypingString(const AttributedString& string) { typingString_ = string; }
    float typingTextWidth() const { return typingTextWidth_; }
    void setTypingTextWidth(float width) { typingTextWidth_ = width; }
    CGPoint typingTextOffset() const { return typingTextOffset_; }
    void setTypingTextOffset(CGPoint offset) { typingTextOffset_ = offset; }
    // Renders again for the document's typing state.
    void updateTyping();
    void updateTransformFromTypingOffset();
    // Takes the typing string and width unless the string is empty or only white space.
    void applyTyping();
    // Replaces text and transform as one undoable step.
    void setStringAndTransform(const AttributedString& string, CGAffineTransform transform);

    // --- Transforms -------------------------------------------------------------------------------------
    // Drops rotation, scale and skew, keeping the text's centre.
    void resetTransform();
    void startTransforming() override;
    void setPerspectiveTransform(const KivPerspectiveTransform& transform);
    // Folds the transform's scale into the font sizes and the text width.
    void applyTransforming() override;
    void endTransforming() override;
    // Whether the free transform edits the transform itself (the matrix it sends
    // replaces the transform) rather than a change laid over it.
    void setTransformDirect(bool direct) { transformDirect_ = direct; }
    bool transformDirect() const { return transformDirect_; }
    // The transform when the running free transform started.
    CGAffineTransform transformBeforeTransform() const { return transformBeforeTransform_; }
    void transform(const KivPerspectiveTransform& transform, int interpolation) override;
    void resizeWithScale(CGSize scale, int resolution);
    void offsetBy(CGPoint offset) override;
    void addFullUndo() override;

    // Renders every tile of the text's buffer before it returns.
    void generateTextLayerBuffer();

    // Reports fonts that are not installed on the image's error (code 103),
    // merging the names of an earlier report and keeping any other earlier
    // error beneath it.
    static void generateMissingFontError(const QStringList& names, KivMergerImage& image);
    // The names a missing-font error lists; empty for any other error.
    static QStringList extractMissingFontsFromError(const Error& error);

protected:
    void buildProperties() override;
    std::shared_ptr<KivMipmapBuffer> contentMipmapBuffer() const override { return buffer_; }
    MergerPtr instantiate() const override { return std::make_shared<KivTextLayer>(); }

private:
    void setTextWithoutUnusedAttributes(const AttributedString& string);
    void fixMissingFonts();
    void updateContentBuffer();
    std::shared_ptr<KivRenderTextOperation> textOperation() const;
    void updateTextNodeName();
    bool isImageTyping() const;

    AttributedString string_;
    CGAffineTransform transform_ = CGAffineTransformIdentity;
    NodePtr textNode_;
    std::shared_ptr<KivMipmapBuffer> buffer_;
    int forcedResolution_ = 0;
    CGAffineTransform transformBeforeTransform_ = CGAffineTransformIdentity;
    bool transformApplied_ = false;
    bool transformDirect_ = false;
    AttributedString typingString_;
    float typingTextWidth_ = 0.0f;
    CGPoint typingTextOffset_{};
    QVariantMap unreadEntry_;
};
