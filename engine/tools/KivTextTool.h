#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

#include "platform/AttributedString.h"
#include "platform/CGRect.h"

#include <QMap>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>

class KivDotTextMoveHelper;
class KivDotTextWidthHelper;
class KivImage3;
class KivRectangleHelper;
class KivTextLayer;
class MainTimer;

// Adds and edits text layers. A tap on empty canvas adds a layer holding
// "Text" in the tool's settings and starts typing in it; a tap on a text layer
// starts editing that one; while typing, a tap inside the editing view moves
// the caret there and a tap outside it applies the text ("Edit Text"). While
// editing, an outline shows the text's frame, a dot above it moves the text and
// a dot at its right edge sets the wrapping width. Moves, width changes and
// typing are steps of the tool's temporary undo history ("Move", "Width",
// "Typing"), consecutive steps of a kind merging into one; a typing run ends
// when the selection settles for 0.05 s without a text change.
//
// The settings are the font family and typeface, "fontSize" (points),
// "fontUnderline", "fontStrikethrough", "textAlignment" (1 left, 2 centre,
// 3 right, 4 justified; 100 marks a selection of mixed alignments),
// "textSuperscript", "textLineHeight" (a multiple) and "textKerning" (points),
// with the tool's colour. They become the attributes of new text and are read
// back from the text the editing view selects. Main thread only.
class KivTextTool : public KivTool {
public:
    // Attribute values by KivTextAttribute identifier.
    using Attributes = QMap<int, QVariant>;
    // A selection of the editing view, in UTF-16 units.
    struct Range {
        std::uint64_t location = 0;
        std::uint64_t length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    static const QString FontSizeKey;           // "fontSize"
    static const QString FontUnderlineKey;      // "fontUnderline"
    static const QString FontStrikethroughKey;  // "fontStrikethrough"
    static const QString TextAlignmentKey;      // "textAlignment"
    static const QString TextSuperscriptKey;    // "textSuperscript"
    static const QString TextLineHeightKey;     // "textLineHeight"
    static const QString TextKerningKey;        // "textKerning"
    static const QString FontFamilyObjectName;    // "fontFamily"
    static const QString FontTypefaceObjectName;  // "fontTypeface"
    // The alignment value of a selection whose paragraphs differ.
    static constexpr int MixedAlignment = 100;

    // Posted on the default centre, the dictionaries as the notification's object.
    // Points travel as QPointF.
    static const QString BeginEditingRequestNotification;     // {"location": document point, "justAdded": bool}
    static const QString ContinueEditingRequestNotification;  // {"location": point in the editing view}
    static const QString TextWidthChangedNotification;        // no object
    static const QString TextOriginChangedNotification;       // no object
    static const QString StringChangedNotification;           // {"string": AttributedString, "range": Range}

    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    std::optional<QString> iconName() const override { return QStringLiteral("ToolText"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVTextToolController"); }
    qint64 type() const override { return static_cast<qint64>(KivToolType::Text); }
    qint64 toolpack() const override { return 11; }
    int drawableMode() const override { return 1; }
    int requiredLayerMode() const override { return 0; }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return true; }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    bool canActivate() const override { return true; }

    // --- Settings ---------------------------------------------------------------------------------
    // The base keys, then "fontFamily" and "fontTypeFace" (the defaults when
    // missing), taken as they are; from then on the tool follows changes of
    // the font list.
    void readDictionary(const QVariantMap& dictionary) override;
    // A missing family or typeface becomes the default first.
    QVariantMap dictionaryValue() override;

    const std::optional<QString>& fontFamily() const { return fontFamily_; }
    // A family the font manager does not know becomes the default family with
    // the default typeface; a known one keeps the typeface when the family has
    // it, else takes its typeface nearest to the previous font, else its default.
    void setFontFamily(const std::optional<QString>& family);
    const std::optional<QString>& fontTypeface() const { return fontTypeface_; }
    void setFontTypeface(const std::optional<QString>& typeface);
    const QString& defaultFontFamily() const { return defaultFontFamily_; }
    const QString& defaultFontTypeface() const { return defaultFontTypeface_; }

    // The font of the settings (KivTextAttribute::font): the family's typeface,
    // or its default typeface when it has no such one; the default font when
    // the family is not installed.
    QVariant fontFromProperties() const;
    // The seven attributes of new text.
    Attributes stringAttributesDictFromProperties() const;
    // The settings taken from a selected range, or from the attributes at a caret.
    void updatePropertiesWithString(const AttributedString& string, Range range);
    void updatePropertiesWithAttributes(const Attributes& attributes);
    // What a run lacking the attribute counts as; invalid for attributes without one.
    static QVariant nullObjectForAttributeName(int attribute);
    // Mixed values (no family or typeface, alignment 100) go back to the last
    // good ones; when editing ends.
    void updatePropertiesToCorrectValuesIfNecessary();
    // The default family and typeface, without change notices, when the font
    // of the settings is gone.
    void fontListChanged();

    // --- Editing -----------------------------------------------------------------------------------
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void startEditingAtLocation(CGPoint location, bool addLayer);
    void continueEditingAtLocation(CGPoint location);
    // With a title the typed text is applied as "Edit Text"; without, it is dropped.
    void endEditingAndApplyWithUndoTitle(const std::optional<QString>& title);
    void done() { endEditingAndApplyWithUndoTitle(QStringLiteral("Edit Text")); }
    // Ends editing without applying; a layer this editing added is taken back.
    void cancel();
    AttributedString defaultNewText() const;
    bool layerAdded() const { return layerAdded_; }

    CGRect textViewFrameInScreenSpace() const { return textViewFrameInScreenSpace_; }
    // The editing view's frame in canvas view points; the handles follow it.
    void setTextViewFrameInScreenSpace(CGRect frame);
    const std::shared_ptr<KivRectangleHelper>& rectangleHelper() const { return rectangleHelper_; }
    const std::shared_ptr<KivDotTextWidthHelper>& textWidthHelper() const { return textWidthHelper_; }
    const std::shared_ptr<KivDotTextMoveHelper>& textMoveHelper() const { return textMoveHelper_; }
    void beginHelper(KivImageHelper& helper) override;
    void moveHelper(KivImageHelper& helper) override;
    void endHelper(KivImageHelper& helper) override;

    // The options panel reports each text change (with the selection after
    // it, before the new text reaches the layer) and each selection change.
    void addTypingUndoStepWithUndoRange(Range range);
    void updateTypingUndoRange(Range range);
    // Five canvas points in document pixels.
    double spacingInDocumentSpace() const;

    // Ends editing with the text applied.
    void deactivate() override;

protected:
    friend class KivPresetItem;
    KivTextTool() = default;
    void buildProperties() override;

private:
    // Settings.
    void updatePropertiesForFont(const QVariant& font);
    void updatePropertiesForFonts(const QVariantList& fonts);
    void updatePropertiesWithParagraphs(const QVariantList& styles);
    void updatePropertiesForParagraphStyle(const QVariant& style);
    static int commonTextAlignmentInParagraphs(const QVariantList& styles);
    static float commonTextSpacingInParagraphs(const QVariantList& styles);
    static bool areFontsFamilyNamesDifferent(const QVariantList& fonts);
    static bool areFontsTypefaceNamesDifferent(const QVariantList& fonts);
    static bool areFontsSizesDifferent(const QVariantList& fonts);
    static bool areNumericAttributesDifferent(const QVariantList& values, const QVariant& nullObject);
    void saveCorrectPropertyValuesIfPossible();
    void setColorFromAttribute(const QVariant& color);
    void observeFontList();

    // Editing.
    std::shared_ptr<KivImage3> image() const;
    std::shared_ptr<KivTextLayer> editedLayer() const;
    void createHelpers();
    void removeHelpersIfExist();
    void updateHelpersUsingScreenSpace();
    void updateLineHelpersUsingScreenSpace();
    void updateTextLayerFrameFromHelpers();
    void addMovingUndoStep();
    void addWidthUndoStep();
    void restoreUndoWithOffset(CGPoint offset);
    void restoreUndoWithWidth(float width);
    void restoreTypingUndoWithString(const AttributedString& string, Range range);
    void cancelTypingUndoRangeTimer();

    std::optional<QString> fontFamily_;
    std::optional<QString> fontTypeface_;
    QString defaultFontFamily_;
    QString defaultFontTypeface_;
    QString lastGoodFontFamily_;
    QString lastGoodFontTypeface_;
    int lastGoodTextAlignment_ = 1;
    bool observingFontList_ = false;

    std::shared_ptr<KivRectangleHelper> rectangleHelper_;
    std::shared_ptr<KivDotTextWidthHelper> textWidthHelper_;
    std::shared_ptr<KivDotTextMoveHelper> textMoveHelper_;
    CGRect textViewFrameInScreenSpace_ = CGRectZero;
    bool layerAdded_ = false;
    // The layer this editing added and the document's undo count just after
    // its "Add Text Layer" step, for Cancel.
    std::weak_ptr<KivTextLayer> addedLayer_;
    std::size_t undoCountAfterAdding_ = 0;
    CGPoint initialTypingTextOffset_{};
    float initialTypingTextWidth_ = 0.0f;
    bool widthHelperMoved_ = false;
    bool originHelperMoved_ = false;
    CGPoint typingTextOffsetForUndo_{};
    float typingTextWidthForUndo_ = 0.0f;
    AttributedString textStringForUndo_;
    Range rangeForRange_;
    Range undoRange_;
    bool undoRangeUpdated_ = false;
    std::shared_ptr<MainTimer> updateTypingUndoRangeTimer_;
};

Q_DECLARE_METATYPE(KivTextTool::Range)
Q_DECLARE_METATYPE(AttributedString)
