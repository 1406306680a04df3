/*
 * Drives the text tool with mouse gestures on a document and checks the layer, the settings and
 * the undo steps that result. A tap makes the tool choose or add a text layer and post a begin
 * request; the fixture then plays the text panel, starting the temporary history, setting the
 * editing view's frame and writing typed or undone text into the layer. Two histories are kept
 * apart: typing and handle drags go to the tool's temporary one, while adding a layer and applying
 * an edit are steps on the document's own. The last test runs without the fixture, because it
 * needs a process with no shared font manager.
 */
#include "engine/tools/KivTextTool.h"

#include "tests/engine/tools/DocumentToolTest.h"

#include "engine/document/KivTextLayer.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/text/KivFontManager.h"
#include "engine/text/KivTextAttribute.h"
#include "engine/text/NSAttributedStringAdditions.h"
#include "engine/tools/KivDotTextMoveHelper.h"
#include "engine/tools/KivDotTextWidthHelper.h"
#include "engine/tools/KivRectangleHelper.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/UndoManager.h"

#include <QPointF>

namespace {

// A run of the characters with the attributes.
AttributedString textWith(const QString& characters, const KivTextTool::Attributes& attributes) {
    AttributedString string{characters, {}};
    // One run spans the whole string, so an empty string still gets a run of length 0 that carries
    // its attributes. The attribute keys serve directly as property ids of the text format.
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = int(characters.size());
    for (auto it = attributes.begin(); it != attributes.end(); ++it) range.format.setProperty(it.key(), it.value());
    string.attributes.append(range);
    return string;
}

// Sets nothing but the font, so the result has no paragraph style, colour or underline that a test
// could mistake for a setting of the tool.
AttributedString plainText(const QString& characters, float size = 30.0f) {
    return textWith(characters, {{KivTextAttribute::Font, KivTextAttribute::font(QStringLiteral("DejaVuSans"), size)}});
}

// Two strings joined, each keeping its runs.
AttributedString joined(const AttributedString& a, const AttributedString& b) {
    AttributedString both = a;
    both.string += b.string;
    for (QTextLayout::FormatRange range : b.attributes) {
        // Runs count from the start of their own string, so those of b shift by the length of a:
        // after "ab", a run starting at 0 starts at 2. The length is taken from a, since the
        // joined string already contains b here. The loop variable is a copy, which leaves b
        // unchanged.
        range.start += int(a.string.size());
        both.attributes.append(range);
    }
    return both;
}

// The text tool on a 400 × 300 document shown at zoom 1.
class KivTextToolTest : public DocumentToolTest<KivTextTool> {
protected:
    // Document and view have the same size, so the tests can use one set of numbers for view
    // points, document points and the editing frame.
    KivTextToolTest() : DocumentToolTest(CGSizeMake(400, 300), CGSizeMake(400, 300)) {}

    static void SetUpTestSuite() {
        // One font manager on a fresh temporary directory serves the whole suite. It is taken away
        // again at the end so that tests outside the suite don't find it.
        KivFontManager::setSharedInstance(std::make_shared<KivFontManager>(
            KivFontManager::Sources{true, testsupport::makeTemporaryDirectory(), QString()}));
    }
    static void TearDownTestSuite() { KivFontManager::setSharedInstance(nullptr); }
    void SetUp() override {
        DocumentToolTest::SetUp();
        // Handles land exactly where they are dragged.
        image->properties()->setBool(false, "snap");
        NotificationCenter::defaultCenter()->addObserver(
            this, KivTextTool::BeginEditingRequestNotification, nullptr,
            [this](const Notification& n) { beginRequests << n.object().toMap(); });
        // The map holds the text under "value" and the selection to restore under "range". Both
        // are recorded in strings, so a test can count the notices and check the range after an
        // undo.
        NotificationCenter::defaultCenter()->addObserver(
            this, KivTextTool::StringChangedNotification, nullptr, [this](const Notification& n) {
                // The panel puts the text into the layer.
                const QVariantMap change = n.object().toMap();
                strings << change;
                // The notice is recorded even when no text layer is active; there is then nothing
                // to write the text into.
                if (const auto layer = edited())
                    layer->setTypingString(change.value("string").value<AttributedString>());
            });
    }

    void tap(CGPoint at) { mouseGesture(*tool, view, {at}); }
    // Drags the handle by the offset in view points.
    void drag(const std::shared_ptr<KivImageHelper>& helper, CGPoint by) {
        // The start is read from the handle at the time of the call, so repeated drags add up:
        // three drags by (20, 10) give an offset of (60, 30). The halfway point gives the gesture
        // a move before its final position.
        const CGPoint from = helper->locationInViewSpace();
        const CGPoint to = CGPointMake(from.x + by.x, from.y + by.y);
        mouseGesture(*tool, view, {from, CGPointMake(from.x + by.x / 2, from.y + by.y / 2), to});
    }
    std::shared_ptr<KivTextLayer> edited() const {
        // Null when there is no active text layer, so callers check the result before using it.
        return std::dynamic_pointer_cast<KivTextLayer>(image->textTypeActiveLayer());
    }
    // Begins editing a new layer with the panel's part done: the temporary
    // history started and the editing view's frame set.
    std::shared_ptr<KivTextLayer> beginNewText(CGPoint at = CGPointMake(100, 100)) {
        // The order matters: the tap starts the editing that the history and the frame belong to.
        // The frame is the same whatever point is tapped, which is why the handle tests can rely
        // on a view 200 wide and 50 high at (100, 100).
        tap(at);
        tool->startTempUndoManager();
        tool->setTextViewFrameInScreenSpace(CGRectMake(100, 100, 200, 50));
        auto layer = edited();
        // The typing text starts out as the layer's own text, as it would once a panel had loaded
        // it.
        if (layer) layer->setTypingString(layer->string());
        return layer;
    }
    // The panel's part of one typed character: the step, the new text, the caret after it.
    void type(const QString& characters) {
        const auto layer = edited();
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_TRUE(layer);
        for (const QChar c : characters) {
            // The character goes to the end of the text wherever the caret was last reported, and
            // the caret is then placed after it.
            const AttributedString next = joined(layer->typingString(), plainText(QString(c)));
            const KivTextTool::Range caret{std::uint64_t(next.string.size()), 0};
            // The step is added while the layer still holds the text without the new character.
            // Setting the text first would leave the step no earlier text to find there.
            tool->addTypingUndoStepWithUndoRange(caret);
            layer->setTypingString(next);
            tool->updateTypingUndoRange(caret);
            // Time passes and queued work runs after every character, as in real typing. The 0.01
            // is short enough for a run to stay open, so "abc" becomes one step; the test below
            // waits 0.06 to close one.
            MediaClock::advance(0.01);
            MainQueue::shared().drain();
        }
    }
    int objectNotices(const QString& name) {
        int count = 0;
        // Adds 1 for a notice that is an object change and names this key. It counts what is in
        // changes, so it stays 0 until recordChanges has been called.
        for (const QVariantMap& change : changes)
            count += change.value("change").toInt() == KivPresetItem::ObjectChange && change.value("key") == name;
        return count;
    }
    // Called by a test after its tool is built, so that notices from the setup don't enter the
    // counts.
    void recordChanges() {
        NotificationCenter::defaultCenter()->addObserver(
            this, KivPresetItem::DidChangeNotification, nullptr,
            [this](const Notification& n) { changes << n.object().toMap(); });
    }
    // The pointer is dereferenced directly, so a temporary history must have been started first,
    // as beginNewText does.
    UndoManager& temporary() { return *tool->tempUndoManager(); }

    QList<QVariantMap> beginRequests, strings, changes;
};

// The size and colour are set before the tap because the new layer takes its attributes from the
// settings at that moment.
TEST_F(KivTextToolTest, ATapOnEmptyCanvasAddsTextThatCancelTakesBack) {
    tool->properties()->setFloat(40, KivTextTool::FontSizeKey);
    tool->setColor(KivColorPresetItem::colorWithColor(Color::colorWithRed(1, 0, 0, 1)));
    tap(CGPointMake(120.4, 80.6));
    const auto layer = edited();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->string().string, QStringLiteral("Text"));
    EXPECT_EQ(layer->name(), QStringLiteral("Text"));
    // The text is placed on whole pixels: (120.4, 80.6) becomes (120, 81). The begin request
    // checked below keeps the unrounded point.
    EXPECT_TRUE(CGAffineTransformEqualToTransform(layer->textTransform(), CGAffineTransformMakeTranslation(120, 81)));
    EXPECT_FLOAT_EQ(KivTextAttribute::fontSize(fontsInRange(layer->string(), 0, 1).value(0)), 40.0f);
    EXPECT_EQ(attributesInRange(layer->string(), 0, 1, KivTextAttribute::ForegroundColor).value(0).value<QColor>(),
              QColor(Qt::red));
    EXPECT_TRUE(image->isTyping());
    EXPECT_TRUE(tool->layerAdded());
    ASSERT_EQ(beginRequests.size(), 1);
    EXPECT_TRUE(beginRequests.front().value("justAdded").toBool());
    EXPECT_EQ(beginRequests.front().value("location").toPointF(), QPointF(120.4, 80.6));
    EXPECT_TRUE(tool->rectangleHelper() && tool->textWidthHelper() && tool->textMoveHelper());
    EXPECT_EQ(tool->toolCursorLabel(), QStringLiteral("Done"));
    // Counted after the layer was added, so one step fewer after the cancel means that adding the
    // layer itself was undone and no extra step was recorded.
    const std::size_t steps = image->undoManager()->undoCount();

    tool->cancel();
    EXPECT_FALSE(image->isTyping());
    EXPECT_TRUE(image->allContentMergers().empty());
    EXPECT_EQ(image->undoManager()->undoCount(), steps - 1);
    EXPECT_FALSE(tool->rectangleHelper());
    EXPECT_TRUE(tool->toolCursorLabel().isEmpty());
}

TEST_F(KivTextToolTest, CancelUndoesNothingWhenTheLastStepIsNotTheAddedLayer) {
    tap(CGPointMake(50, 50));
    const auto layer = edited();
    ASSERT_TRUE(layer);
    // Something else was recorded on the document after the layer was added.
    layer->renameTo(QStringLiteral("Renamed"));
    const std::size_t steps = image->undoManager()->undoCount();
    // The newest step is now the rename. Undoing one step here would take back the name and leave
    // the layer, so cancel ends the editing with the history, the layer and its name as they were.
    tool->cancel();
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
    EXPECT_EQ(image->allContentMergers().size(), 1u);
    EXPECT_EQ(layer->name(), QStringLiteral("Renamed"));
}

TEST_F(KivTextToolTest, ATapEditsTheActiveOrTopmostTextAndATapOutsideApplies) {
    const auto lower = image->addTextLayerWithString(plainText(QStringLiteral("MMMM"), 40), CGPointMake(10, 10));
    const auto upper = image->addTextLayerWithString(plainText(QStringLiteral("MMMM"), 40), CGPointMake(40, 10));
    ASSERT_TRUE(lower && upper);
    // With no active layer, the choice falls to the topmost text at the point. The tap at (60, 40)
    // hits both texts, which start at x 10 and x 40.
    image->deselectLayers();
    tap(CGPointMake(60, 40));
    EXPECT_EQ(edited(), upper);
    EXPECT_FALSE(tool->layerAdded());
    EXPECT_FALSE(beginRequests.back().value("justAdded").toBool());
    tool->setTextViewFrameInScreenSpace(CGRectMake(40, 10, 150, 50));
    // Inside the editing view the caret moves; editing goes on.
    QList<QPointF> carets;
    NotificationCenter::defaultCenter()->addObserver(
        this, KivTextTool::ContinueEditingRequestNotification, nullptr,
        [&carets](const Notification& n) { carets << n.object().toMap().value("location").toPointF(); });
    tap(CGPointMake(60, 40));
    EXPECT_TRUE(image->isTyping());
    // The caret location is relative to the editing view's frame: (60, 40) less its origin (40,
    // 10) gives (20, 30).
    EXPECT_EQ(carets, QList<QPointF>{QPointF(20, 30)});
    // Outside it the text is applied and nothing else starts.
    upper->setTypingString(plainText(QStringLiteral("Changed")));
    // The frame covers x 40 to 190 and y 10 to 60, so this point is outside it. The layer count of
    // 2 below shows that the tap which applies the text doesn't also add a new one.
    tap(CGPointMake(350, 250));
    EXPECT_FALSE(image->isTyping());
    EXPECT_EQ(upper->string().string, QStringLiteral("Changed"));
    EXPECT_EQ(undoTitle(*image->undoManager()), std::optional<QString>(QStringLiteral("Edit Text")));
    EXPECT_EQ(image->allContentMergers().size(), 2u);

    // The same point as before now edits the lower text, because an active text under the tap goes
    // before the topmost one.
    image->activateMerger(lower);
    tap(CGPointMake(60, 40));
    EXPECT_EQ(edited(), lower);
    // This text existed before the tap, so cancelling ends the editing without removing a layer.
    tool->cancel();
    EXPECT_EQ(image->allContentMergers().size(), 2u);
}

TEST_F(KivTextToolTest, HandleDragsMergeIntoOneStepPerKindAndUndoInOrder) {
    const auto layer = beginNewText();
    ASSERT_TRUE(layer);
    // Both handles follow from the frame of 200 by 50 at (100, 100): the width handle is at the
    // middle of the right edge, (100 + 200, 100 + 25), and the move handle at the middle of the
    // top edge, (100 + 100, 100).
    EXPECT_EQ(tool->textWidthHelper()->locationInViewSpace(), CGPointMake(300, 125));
    EXPECT_EQ(tool->textMoveHelper()->locationInViewSpace(), CGPointMake(200, 100));
    for (int i = 0; i < 3; ++i) drag(tool->textMoveHelper(), CGPointMake(20, 10));
    EXPECT_NEAR(layer->typingTextOffset().x, 60, 1e-9);
    EXPECT_NEAR(layer->typingTextOffset().y, 30, 1e-9);
    // Three drags of the same handle count as one step, so a single undo goes from (60, 30) back
    // to (0, 0).
    EXPECT_EQ(temporary().undoCount(), 1u);
    temporary().undo();
    EXPECT_EQ(layer->typingTextOffset(), CGPointMake(0, 0));
    temporary().redo();
    EXPECT_NEAR(layer->typingTextOffset().x, 60, 1e-9);

    // A move, then a width change: two steps, taken back in turn.
    drag(tool->textMoveHelper(), CGPointMake(-15, 0));
    const CGPoint moved = layer->typingTextOffset();
    drag(tool->textWidthHelper(), CGPointMake(-53, 0));
    // The frame is 200 wide and the handle went 53 to the left, which leaves 147.
    EXPECT_NEAR(layer->typingTextWidth(), 147, 0.5);
    EXPECT_EQ(temporary().undoActionName(), QStringLiteral("Width"));
    temporary().undo();
    // The width returns to 0, its value before a width was dragged, and the offset is untouched: a
    // width step doesn't take the move before it along.
    EXPECT_FLOAT_EQ(layer->typingTextWidth(), 0.0f);
    EXPECT_EQ(layer->typingTextOffset(), moved);
    EXPECT_EQ(temporary().undoActionName(), QStringLiteral("Move"));
    temporary().undo();
    // That move joined the moves before it.
    EXPECT_EQ(layer->typingTextOffset(), CGPointMake(0, 0));
    EXPECT_EQ(temporary().undoCount(), 0u);

    // Left of the frame the width is 0.
    drag(tool->textWidthHelper(), CGPointMake(-280, 0));
    // 280 to the left of a 200 wide frame would give -80; the width stops at 0 instead of going
    // negative.
    EXPECT_FLOAT_EQ(layer->typingTextWidth(), 0.0f);
}

TEST_F(KivTextToolTest, TypingRunsCloseWhenTheSelectionSettles) {
    const auto layer = beginNewText();
    ASSERT_TRUE(layer);
    // Clears the text a new layer starts with, so the undo below must arrive at an empty string.
    layer->setTypingString(plainText(QString()));
    type(QStringLiteral("abc"));
    EXPECT_EQ(temporary().undoCount(), 1u);
    EXPECT_EQ(temporary().undoActionName(), QStringLiteral("Typing"));
    temporary().undo();
    // One undo sends one notice for the whole run, not one per character.
    ASSERT_EQ(strings.size(), 1);
    EXPECT_EQ(layer->typingString().string, QString());
    temporary().redo();
    EXPECT_EQ(layer->typingString().string, QStringLiteral("abc"));

    // "ab", the caret moved and left there, "c": two steps.
    layer->setTypingString(plainText(QString()));
    // A fresh history makes the count of 2 below cover just the steps typed from here on.
    tool->endTempUndoManager();
    tool->startTempUndoManager();
    type(QStringLiteral("ab"));
    // The caret goes from 2 back to 1 and rests there for 0.06. That settles the selection and
    // closes the run, so the next character begins a second step.
    tool->updateTypingUndoRange({1, 0});
    MediaClock::advance(0.06);
    type(QStringLiteral("c"));
    EXPECT_EQ(temporary().undoCount(), 2u);
    strings.clear();
    temporary().undo();
    EXPECT_EQ(layer->typingString().string, QStringLiteral("ab"));
    ASSERT_EQ(strings.size(), 1);
    // Undoing "c" restores the caret where it was left before that character, at 1, not at the end
    // of "ab".
    EXPECT_EQ(strings.back().value("range").value<KivTextTool::Range>(), (KivTextTool::Range{1, 0}));
    temporary().undo();
    EXPECT_EQ(layer->typingString().string, QString());
}

TEST_F(KivTextToolTest, AFamilyNotInstalledFallsBackToTheDefaultWithOneNotice) {
    const auto bold = std::dynamic_pointer_cast<KivTextTool>(KivTextTool::itemClass().instantiateWithDictionary(
        {{"fontFamily", "DejaVu Sans"}, {"fontTypeFace", "Bold"}}));
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->fontTypeface(), std::optional<QString>(QStringLiteral("Bold")));
    recordChanges();
    // A single call changes two settings, since the typeface Bold belonged to the old family. Each
    // of the two objects is announced once, although the family asked for is not the one that ends
    // up set.
    bold->setFontFamily(QStringLiteral("No Such Family"));
    EXPECT_EQ(bold->fontFamily(), std::optional<QString>(QStringLiteral("Helvetica Neue")));
    EXPECT_EQ(bold->fontTypeface(), std::optional<QString>(QStringLiteral("Regular")));
    EXPECT_EQ(objectNotices(KivTextTool::FontFamilyObjectName), 1);
    EXPECT_EQ(objectNotices(KivTextTool::FontTypefaceObjectName), 1);
    // The default family writes in the default font.
    EXPECT_EQ(KivFontManager::sharedInstance()->getDictForPostscriptName(
                  KivTextAttribute::fontName(bold->fontFromProperties())).value_or(KivFontRecord{}).familyName,
              QStringLiteral("Helvetica Neue"));

    // When the font list loses the settings' font they go back to the default, without notices.
    bold->setFontFamily(QStringLiteral("DejaVu Sans"));
    bold->setFontTypeface(QStringLiteral("Removed Face"));
    // Drops the notices recorded so far, so the check below sees just what the font list's change
    // causes.
    changes.clear();
    NotificationCenter::defaultCenter()->postNotificationName(KivFontManager::FontListDidChangeNotification);
    EXPECT_EQ(bold->fontFamily(), std::optional<QString>(QStringLiteral("Helvetica Neue")));
    EXPECT_EQ(bold->fontTypeface(), std::optional<QString>(QStringLiteral("Regular")));
    EXPECT_TRUE(changes.isEmpty());

    // Resetting the objects of the settings gives the defaults.
    bold->setFontFamily(QStringLiteral("DejaVu Sans"));
    bold->setFontTypeface(QStringLiteral("Bold"));
    bold->properties()->resetAllObjectsToDefaultWithQuiet(true);
    EXPECT_EQ(bold->fontFamily(), std::optional<QString>(QStringLiteral("Helvetica Neue")));
    EXPECT_EQ(bold->fontTypeface(), std::optional<QString>(QStringLiteral("Regular")));

    // A preset without "fontTypeFace" takes the default typeface.
    const auto other = std::dynamic_pointer_cast<KivTextTool>(KivTextTool::itemClass().instantiateWithDictionary(
        {{"fontFamily", "DejaVu Sans"}, {"fontTypeface", "Bold"}}));
    // The key in this dictionary is spelled with a small f in "face" and so isn't the one the tool
    // reads: Bold is ignored. Writing the tool back uses the spelling with the capital F.
    ASSERT_TRUE(other);
    EXPECT_EQ(other->fontTypeface(), std::optional<QString>(QStringLiteral("Regular")));
    EXPECT_EQ(other->dictionaryValue().value("fontTypeFace").toString(), QStringLiteral("Regular"));
}

TEST_F(KivTextToolTest, SettingsAreReadBackFromTheSelection) {
    const auto font = [](float size) { return KivTextAttribute::font(QStringLiteral("DejaVuSans"), size); };
    const auto paragraph = [](int alignment, float lineHeight) {
        return KivTextAttribute::paragraphStyle(alignment, lineHeight);
    };
    const AttributedString mixed =
        joined(textWith("ab", {{KivTextAttribute::Font, font(12)},
                               {KivTextAttribute::ParagraphStyle, paragraph(0, 1.5f)},
                               {KivTextAttribute::UnderlineStyle, 1}}),
               textWith("\ncd", {{KivTextAttribute::Font, font(18)},
                                  {KivTextAttribute::ParagraphStyle, paragraph(1, 1)}}));
    const auto& values = tool->properties();
    // The range covers both runs, which differ in size, alignment, line height and underline.
    // Sizes 12 and 18 read as 1, the alignment gets its mixed value, and the underline is off
    // because just "ab" has it. The line height has no mixed value here and reads 1.5.
    tool->updatePropertiesWithString(mixed, {0, 5});
    EXPECT_FLOAT_EQ(values->floatForKey(KivTextTool::FontSizeKey), 1.0f);
    EXPECT_EQ(values->integerForKey(KivTextTool::TextAlignmentKey), KivTextTool::MixedAlignment);
    EXPECT_FLOAT_EQ(values->floatForKey(KivTextTool::TextLineHeightKey), 1.5f);
    EXPECT_EQ(values->integerForKey(KivTextTool::FontUnderlineKey), 0);
    // Replaces the mixed alignment, which is no choice of its own, with 1.
    tool->updatePropertiesToCorrectValuesIfNecessary();
    EXPECT_EQ(values->integerForKey(KivTextTool::TextAlignmentKey), 1);

    // These two characters lie wholly in the first run, so its size and underline come through as
    // they are.
    tool->updatePropertiesWithString(mixed, {0, 2});
    EXPECT_FLOAT_EQ(values->floatForKey(KivTextTool::FontSizeKey), 12.0f);
    EXPECT_EQ(values->integerForKey(KivTextTool::FontUnderlineKey), 1);
    const auto dejaVu = KivFontManager::sharedInstance()->getDictForPostscriptName(QStringLiteral("DejaVuSans"));
    EXPECT_EQ(tool->fontFamily(), std::optional<QString>(dejaVu.value_or(KivFontRecord{}).familyName));

    // A caret without a paragraph style: left, normal line height.
    values->setFloat(2.5f, KivTextTool::TextLineHeightKey);
    // The line height was set to 2.5 just before, so reading 1 shows that a missing paragraph
    // style resets the setting rather than leaving the old value.
    tool->updatePropertiesWithAttributes({{KivTextAttribute::Font, font(20)}});
    EXPECT_EQ(values->integerForKey(KivTextTool::TextAlignmentKey), 1);
    EXPECT_FLOAT_EQ(values->floatForKey(KivTextTool::TextLineHeightKey), 1.0f);
    EXPECT_FLOAT_EQ(values->floatForKey(KivTextTool::FontSizeKey), 20.0f);

    // New text carries the settings.
    values->setInteger(3, KivTextTool::TextAlignmentKey);
    values->setInteger(1, KivTextTool::FontStrikethroughKey);
    const KivTextTool::Attributes attributes = tool->stringAttributesDictFromProperties();
    EXPECT_EQ(attributes.size(), 7);
    // The setting counts from 1 and the paragraph style from 0, so a setting of 3 is written as 2.
    EXPECT_EQ(KivTextAttribute::alignment(attributes.value(KivTextAttribute::ParagraphStyle)), 2);
    EXPECT_EQ(attributes.value(KivTextAttribute::StrikethroughStyle).toInt(), 1);
}

TEST_F(KivTextToolTest, DeactivatingWhileTypingAppliesAndNamesTheLayer) {
    const auto layer = beginNewText(CGPointMake(20, 20));
    ASSERT_TRUE(layer);
    layer->setTypingString(plainText(QStringLiteral("A first line\nand a second one")));
    layer->setTypingTextOffset(CGPointMake(5, -3));
    tool->deactivate();
    EXPECT_FALSE(image->isTyping());
    EXPECT_EQ(layer->string().string, QStringLiteral("A first line\nand a second one"));
    // The name is made from the text with the line break turned into a space and is cut after 20
    // characters, here in the middle of "second".
    EXPECT_EQ(layer->name(), QStringLiteral("A first line and a s"));
    // The typing offset is folded into the layer's transform when the text is applied: (20, 20)
    // plus (5, -3) gives (25, 17).
    EXPECT_TRUE(CGAffineTransformEqualToTransform(layer->textTransform(), CGAffineTransformMakeTranslation(25, 17)));
    EXPECT_EQ(undoTitle(*image->undoManager()), std::optional<QString>(QStringLiteral("Edit Text")));
    tool.reset();
}

}  // namespace

// The tools' default group is written on a first start, before the window
// shows its picture: a text tool never given a font writes the default one
// without reading the desktop's font list, and a tool read from what it wrote
// has that font.
TEST(KivTextToolFontList, ANewToolWritesTheDefaultFontWithoutReadingTheFontList) {
    // Removes a manager that an earlier test may have left, since the checks below depend on
    // whether the tool itself creates one.
    KivFontManager::setSharedInstance(nullptr);
    const auto fresh = std::dynamic_pointer_cast<KivTextTool>(KivTextTool::itemClass().instantiate());
    ASSERT_TRUE(fresh);
    const QVariantMap written = fresh->dictionaryValue();
    EXPECT_FALSE(KivFontManager::hasSharedInstance());
    EXPECT_EQ(written.value("fontFamily").toString(), QStringLiteral("Helvetica Neue"));
    EXPECT_EQ(written.value("fontTypeFace").toString(), QStringLiteral("Regular"));
    // Reads the written values back through the same dictionary form. The manager must still be
    // absent afterwards, so loading the default font doesn't need the font list either.
    const auto read =
        std::dynamic_pointer_cast<KivTextTool>(KivTextTool::itemClass().instantiateWithDictionary(written));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fontFamily(), std::optional<QString>(QStringLiteral("Helvetica Neue")));
    EXPECT_EQ(read->fontTypeface(), std::optional<QString>(QStringLiteral("Regular")));
    EXPECT_FALSE(KivFontManager::hasSharedInstance());
    KivFontManager::setSharedInstance(nullptr);
}
