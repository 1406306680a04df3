// The string field and its cell bound to a plain string slot of a property
// set (and of a real text tool for the bound cell), and
// the two hosts that carry the family and alignment pop-ups into the editing
// view's bar, pressed and typed into with QtTest.
#include "FontPickerFixtures.h"

#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVLabel.h"
#include "app/panels/presets/MVPopUpButton.h"
#include "app/panels/text/MVFontKeyboardAlignView.h"
#include "app/panels/text/MVFontKeyboardView.h"
#include "app/panels/text/MVFontPopUpButton.h"
#include "app/panels/text/MVStringField.h"
#include "app/panels/text/MVStringFieldTableViewCell.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivObjectAccessors.h"
#include "engine/properties/KivPropertiesDelegate.h"
#include "engine/properties/KivStringObject.h"
#include "foundation/QObjectChildrenOfKind.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>

namespace {

using fontpickerfixtures::FontPickerTest;

// A set with one string slot, "title", which announces each change as its owner would.
class TitleOwner : public KivPropertiesDelegate {
public:
    // Registers the slot under the same name in both the property set and the accessors, so that a
    // read or write by name ends in the two lambdas. Both capture this, so the object must stay at
    // its address; the fixture holds it by shared pointer.
    TitleOwner() {
        properties->addObjectNamed(QStringLiteral("title"), false);
        accessors.addObject(
            QStringLiteral("title"), [this] { return std::make_shared<KivStringObject>(title); },
            [this](const std::shared_ptr<Copying>& object) {
                // A null object or one of another type fails the cast and is stored as the empty
                // string; it still counts as a write and is still announced.
                const auto string = std::dynamic_pointer_cast<KivStringObject>(object);
                title = string ? string->string : QString();
                ++writes;
                // The set is posted as the sender, which is how a field tells changes of its own
                // set from those of another.
                NotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("KivPropertiesObjectDidChange"),
                                                                          properties.get());
            });
    }
    void propertyChanged(const std::optional<QString>&) override {}
    const KivObjectAccessors* objectAccessors() const override { return &accessors; }

    std::shared_ptr<KivProperties> properties = KivProperties::properties();
    KivObjectAccessors accessors;
    QString title = QStringLiteral("Untitled");
    int writes = 0;
};

// The field is bound to the owner's "title" slot next to a second line edit that can take the
// focus from it. Tests type into the field, end the editing by Return or by moving the focus, and
// then compare the field's text with the owner's title and its count of writes.
class MVStringFieldTest : public FontPickerTest {
protected:
    void SetUp() override {
        FontPickerTest::SetUp();
        // The set needs its delegate before the field is bound: binding reads the current title,
        // so the field shows "Untitled" from the start.
        owner.properties->setDelegate(ownerHeld);
        other = new QLineEdit(&window);
        other->setGeometry(40, 80, 200, 30);
        other->show();
        field = new MVStringField(&window);
        field->setGeometry(40, 20, 220, 30);
        field->show();
        field->configureFromProperty(KivObjectBinding{QStringLiteral("title"), owner.properties});
    }
    void beginEditing() {
        field->activateWindow();
        QTest::mouseClick(field, Qt::LeftButton);
        // The focus is requested directly as well as by the click, and the events are then run so
        // that the field has entered editing when this returns.
        field->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    // Finds the button by the action it carries, as QLineEdit makes the button for an added action
    // itself; null when no button carries it.
    QToolButton* clearButton() const {
        for (QToolButton* button : field->findChildren<QToolButton*>())
            if (button->defaultAction() == field->clearAction()) return button;
        return nullptr;
    }

    // Must be declared before the reference below, since members are initialised in declaration
    // order and the reference is taken from this pointer.
    std::shared_ptr<TitleOwner> ownerHeld = std::make_shared<TitleOwner>();
    TitleOwner& owner = *ownerHeld;
    QLineEdit* other = nullptr;
    MVStringField* field = nullptr;
};

TEST_F(MVStringFieldTest, ReturnStoresTheTypedStringExactlyOnce) {
    EXPECT_EQ(field->text(), "Untitled");
    beginEditing();
    field->selectAll();
    QTest::keyClicks(field, "Serif Face");
    EXPECT_EQ(owner.writes, 0) << "nothing is written while typing";
    QTest::keyClick(field, Qt::Key_Return);
    // Return ends the editing by giving up the focus, so the later focus change has nothing left
    // to store and the count stays at 1.
    EXPECT_FALSE(field->hasFocus());
    // Leaving the window afterwards does not write again.
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(owner.writes, 1);
    EXPECT_EQ(owner.title, "Serif Face");
}

TEST_F(MVStringFieldTest, TheClearButtonShowsOnlyWhileEditingAndStoresTheEmptyString) {
    EXPECT_FALSE(field->clearAction()->isVisible());
    beginEditing();
    ASSERT_TRUE(field->clearAction()->isVisible());
    QToolButton* button = clearButton();
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // Pressing the button empties the text but leaves the editing open, so the owner keeps its
    // title until the focus moves.
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(owner.title, "Untitled") << "written when the editing ends, not before";
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(field->clearAction()->isVisible());
    EXPECT_EQ(owner.title, "");
    // Clearing and then leaving is one edit: one write, not one for the button and one for the
    // lost focus.
    EXPECT_EQ(owner.writes, 1);
}

TEST_F(MVStringFieldTest, FollowsChangesMadeElsewhereButNotNumericOnes) {
    owner.properties->setObject(std::make_shared<KivStringObject>(QStringLiteral("Other")), QStringLiteral("title"));
    EXPECT_EQ(field->text(), "Other");
    // The text is set without storing it, so it differs from the owner's "Other". If "typed"
    // survives a notification the field ignored it; if "Other" returns the field read its slot
    // again.
    field->setText(QStringLiteral("typed"));
    // A numeric change of an item under the same key, and an object change of another set.
    NotificationCenter::defaultCenter()->postNotification(Notification(
        KivPresetItem::DidChangeNotification, QVariantMap{{"change", KivPresetItem::PropertyChange}, {"key", "title"}}));
    // The name of the notification matches but the sender is another set, so the field has to
    // compare the sender as well.
    const auto stranger = KivProperties::properties();
    NotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("KivPropertiesObjectDidChange"), stranger.get());
    EXPECT_EQ(field->text(), "typed");
    NotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("KivPropertiesObjectDidChange"),
                                                              owner.properties.get());
    EXPECT_EQ(field->text(), "Other");
    // A named object of a preset item changed under the field's key.
    field->setText(QStringLiteral("typed"));
    // The key is the same as in the ignored numeric change above; the kind of change alone makes
    // the field read its slot again.
    NotificationCenter::defaultCenter()->postNotification(Notification(
        KivPresetItem::DidChangeNotification, QVariantMap{{"change", KivPresetItem::ObjectChange}, {"key", "title"}}));
    EXPECT_EQ(field->text(), "Other");
}

TEST_F(MVStringFieldTest, BindingTwiceLeavesOneObservationPerNotification) {
    // The count already includes the binding made in SetUp, so two more bindings must replace it,
    // not add to it, for the count to end where it began.
    const std::size_t before = NotificationCenter::defaultCenter()->observerCount();
    field->configureFromProperty(KivObjectBinding{QStringLiteral("title"), owner.properties});
    field->configureFromProperty(KivObjectBinding{QStringLiteral("title"), owner.properties});
    // Posting sweeps expired registrations out of the count.
    NotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("Nothing"));
    EXPECT_EQ(NotificationCenter::defaultCenter()->observerCount(), before);
}

TEST_F(MVStringFieldTest, AnUnboundFieldWritesNothing) {
    // A stack object with a parent is fine here: it is destroyed at the end of the test, before
    // the window, and removes itself from the window's children.
    MVStringField loose(&window);
    loose.setText(QStringLiteral("kept"));
    loose.updateString();
    EXPECT_EQ(loose.text(), "kept");
    EXPECT_EQ(owner.writes, 0);
}

TEST_F(MVStringFieldTest, TheCellOf320LaysOutItsLabelAndFieldAndPassesTheBindingOn) {
    MVStringFieldTableViewCell cell(QStringLiteral("Family"), &window);
    cell.resize(320, int(cell.cellHeight()));
    cell.show();
    QApplication::processEvents();
    // The label runs from 16 to 84, where the field starts; the field's 220 then end at 304, which
    // leaves 16 to the right edge of 320.
    EXPECT_EQ(cell.label()->geometry(), QRect(16, 0, 68, 44));
    EXPECT_EQ(cell.stringField()->geometry(), QRect(84, 8, 220, 30));
    cell.resize(420, 44);
    // With the same width and right margin the field starts at 420 - 16 - 220 = 184.
    EXPECT_EQ(cell.stringField()->geometry().x(), 184) << "the field keeps its distance to the right edge";
    // The name has to reach the inner field before the cell is configured, because the property
    // set looks up what to bind by the control's name.
    cell.setPropertyName(KivTextTool::FontFamilyObjectName);
    EXPECT_EQ(cell.stringField()->propertyName(), KivTextTool::FontFamilyObjectName);
    properties()->configureObjectControl(cell);
    EXPECT_EQ(cell.stringField()->text(), "DejaVu Sans");
}

TEST_F(FontPickerTest, TheBarHostsPlaceTheirPopUpsAndPassEachBindingOnOnce) {
    QWidget bar(&window);
    bar.setGeometry(0, 100, 600, 40);
    auto* fontHost = new MVFontKeyboardView(QRect(110, 4, 250, 40), &bar);
    auto* alignHost = new MVFontKeyboardAlignView(QRect(80, 5, 60, 40), &bar);
    fontHost->setPropertyName(KivTextTool::FontFamilyObjectName);
    fontHost->setProperty2Name(KivTextTool::FontTypefaceObjectName);
    alignHost->setPropertyName(KivTextTool::TextAlignmentKey);
    bar.show();
    // The position is relative to the host, 5 below its top, so this pop-up is a child of its host
    // and moves with it.
    EXPECT_EQ(fontHost->fontPopupButton()->geometry(), QRect(0, 5, 250, 30));
    // The alignment pop-up reaches 10 past each side of its host, unclipped.
    EXPECT_EQ(alignHost->alignPopupButton()->geometry(), QRect(70, 10, 80, 30));
    MVFontPopUpButton* font = fontHost->fontPopupButton();
    EXPECT_TRUE(font->onlyBlack() && font->keyboardAccessory() && font->titleOutline() && font->bigFontSize());
    EXPECT_EQ(font->property2Name(), KivTextTool::FontTypefaceObjectName);

    // The family is an object and is bound as one, while the alignment is a numeric property, so
    // the two hosts are configured by different calls.
    properties()->configureObjectControl(*fontHost);
    properties()->configureControl(*alignHost);
    EXPECT_TRUE(font->displayedTitle().startsWith("DejaVu Sans")) << font->displayedTitle().toStdString();
    ASSERT_TRUE(alignHost->alignPopupButton()->property());
    EXPECT_EQ(alignHost->alignPopupButton()->property(), properties()->propertyForKey(KivTextTool::TextAlignmentKey));

    // The same binding again does not reach the pop-up: its title stays as drawn.
    font->updateTitleWithString(QStringLiteral("untouched"));
    properties()->configureObjectControl(*fontHost);
    EXPECT_EQ(font->displayedTitle(), "untouched");
    // An explicit update is passed on even though the binding is unchanged, and it brings back the
    // title taken from the tool.
    fontHost->updateTitle();
    EXPECT_TRUE(font->displayedTitle().startsWith("DejaVu Sans"));
    // Qt deletes the children of a deleted widget, but this pop-up is a child of the bar, so the
    // host has to delete it itself. The search covers direct children of the bar, which leaves out
    // the font pop-up inside its own host.
    delete alignHost;
    EXPECT_TRUE(childrenOfKind<MVPopUpButton>(&bar, Qt::FindDirectChildrenOnly).isEmpty())
        << "the alignment pop-up goes with its host";
}

}  // namespace
