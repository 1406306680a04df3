// The styled buttons, labels, text field, number badge and grey backdrops,
// used through synthesised mouse and key events on a manual media clock.
#include "ControlFixtures.h"

#include "app/controls/MVActionAuxButton.h"
#include "app/controls/MVActionButton.h"
#include "app/controls/MVButton.h"
#include "app/controls/MVDarkGrayView.h"
#include "app/controls/MVDarkerGrayView.h"
#include "app/controls/MVDarkerMoreGrayView.h"
#include "app/controls/MVLightGrayView.h"
#include "app/controls/MVNumberBadgeView.h"
#include "app/controls/MVShowButton.h"
#include "app/controls/MVShowButtonDelegate.h"
#include "app/controls/MVTextField.h"
#include "app/controls/MVTopButton.h"
#include "app/controls/MVValueLabel.h"
#include "app/controls/MVWidgetBindingView.h"
#include "engine/properties/KivActionTarget.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "foundation/UIColorUIKit.h"

#include <QAction>

namespace {

// Records when each action arrived, on the media clock.
class Target : public KivActionTarget {
public:
    // The name and the time are added together, so the same index in both lists belongs to one
    // call.
    void performAction(const QString& name) override {
        names << name;
        times.push_back(MediaClock::now());
    }
    QStringList names;
    std::vector<double> times;
};

// The shared log keeps the order of the two calls, which separate counters would lose.
class ShowDelegate : public MVShowButtonDelegate {
public:
    void showButtonTouchDown(MVShowButton&) override { log << "down"; }
    void showButtonTouchUp(MVShowButton&) override { log << "up"; }
    QStringList log;
};

class MVStyledViewsTest : public controlfixtures::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        show();
    }
    // The colour painted at `at` in the widget.
    static QColor pixel(QWidget& widget, QPoint at) {
        // grab() paints the widget into a picture measured in device pixels, so the point is
        // scaled by the pixel ratio before it is looked up.
        return widget.grab().toImage().pixelColor(at * widget.devicePixelRatioF());
    }
    // Colours equal in 8 bits a channel, within one step.
    static void expectColor(const QColor& actual, const QColor& expected) {
        EXPECT_NEAR(actual.red(), expected.red(), 1);
        EXPECT_NEAR(actual.green(), expected.green(), 1);
        EXPECT_NEAR(actual.blue(), expected.blue(), 1);
        EXPECT_NEAR(actual.alpha(), expected.alpha(), 1);
    }
};

TEST_F(MVStyledViewsTest, TheTitleStyleFollowsTheButtonsFlags) {
    MVButton button(&window);
    // Both flags are set on purpose of the check below: done decides the colour, giving yellow
    // instead of the white that important alone gives.
    button.setDone(true);
    button.setImportant(true);
    const auto& normal = button.titleStyle(true);
    EXPECT_EQ(normal.color, qColorFromColor(morvessanYellowColor()));
    EXPECT_TRUE(normal.underline);
    const auto& disabled = button.titleStyle(false);
    // The disabled title loses the yellow for a half transparent grey but keeps the underline.
    EXPECT_EQ(disabled.color, QColor::fromRgbF(0.9, 0.9, 0.9, 0.5));
    EXPECT_TRUE(disabled.underline);
    EXPECT_EQ(normal.strokeWidth, 0);

    // Gray wins over important: both together give 0.8, the same as gray alone. Important alone
    // gives full white, and neither gives 0.9.
    const struct {
        bool gray, important;
        double white;
    } cases[] = {{false, false, 0.9}, {true, false, 0.8}, {false, true, 1.0}, {true, true, 0.8}};
    for (const auto& c : cases) {
        MVButton plain(&window);
        plain.setGray(c.gray);
        plain.setImportant(c.important);
        EXPECT_EQ(plain.titleStyle(true).color, QColor::fromRgbF(c.white, c.white, c.white)) << c.white;
    }
    // The desktop's width is a tablet's: outlined in the normal state only.
    button.setTitleOutline(true);
    EXPECT_EQ(button.titleStyle(true).strokeColor, QColor::fromRgbF(0.33, 0.33, 0.33, 0.5));
    EXPECT_GT(button.titleStyle(true).strokeWidth, 0);
    EXPECT_EQ(button.titleStyle(false).strokeWidth, 0);
}

TEST_F(MVStyledViewsTest, TheTopButtonTurnsBlueWhileHeld) {
    auto* button = new MVTopButton(&window);
    button->setGeometry(10, 10, 80, 30);
    button->show();
    EXPECT_EQ(button->backgroundColor().alpha(), 0);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    // Read while the mouse button is still down, near the corner of the widget; the release
    // follows only after the check.
    expectColor(pixel(*button, QPoint(2, 2)), qColorFromColor(navigationBarEditModeBlue()));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
}

// Adds one button wired to a recording target. The tests work on it through the base class
// pointer, although the object is an MVActionAuxButton.
class MVActionButtonTest : public MVStyledViewsTest {
protected:
    void SetUp() override {
        MVStyledViewsTest::SetUp();
        // The action is registered and the button named before configureActionView runs, because
        // that call searches the window's tree and joins the two by name.
        owner->properties->addAction("stepUp", target);
        button = new MVActionAuxButton(&window);
        button->setActionName("stepUp");
        button->setText("Up");
        button->setGeometry(10, 10, 80, 30);
        button->show();
        owner->properties->configureActionView(MVWidgetBindingView(&window));
    }
    // Holds the button for `seconds`, the clock moving in small steps, then lets go at `releaseAt`.
    void hold(double seconds, QPoint releaseAt = QPoint(40, 15)) {
        // The clock moves in steps of 5 milliseconds rather than in one jump, so that each
        // repetition is sent close to the moment it falls due.
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
        advance(seconds, 0.005);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, releaseAt);
    }
    // The times of the actions after the press, each within one clock step of `expected`.
    void expectActionsAt(const std::vector<double>& expected) const {
        // Stops on a difference in length, since the loop reads both lists by the same index.
        // Times count from the clock's start at 100, and the tolerance is one 0.005 step with a
        // little room for rounding.
        ASSERT_EQ(target->times.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(target->times[i] - 100.0, expected[i], 0.0051);
    }

    std::shared_ptr<Target> target = std::make_shared<Target>();
    MVActionButton* button = nullptr;
};

TEST_F(MVActionButtonTest, ATapSendsTheNamedActionToItsTarget) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    EXPECT_EQ(target->names, QStringList{"stepUp"});
}

TEST_F(MVActionButtonTest, AHeldRepeatingButtonFiresAtItsPace) {
    button->setLongpress(true);
    // Let go before the repetition has begun, the button acts like a plain one and sends once, at
    // the release.
    hold(0.05);
    expectActionsAt({0.05});
    target->times.clear();
    // Set back to 100 so that the second hold is again measured from its own press.
    MediaClock::setManual(100.0);
    hold(0.55);
    // The first action comes after 0.1 seconds, the second 0.3 later, and from there the gap is
    // 0.1. The release at 0.55 adds none of its own.
    expectActionsAt({0.1, 0.4, 0.5});
    EXPECT_FALSE(button->isRepeating());
}

TEST_F(MVActionButtonTest, SlidingOutOfTheButtonStopsTheRepetitionForGood) {
    button->setLongpress(true);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    advance(0.15, 0.005);
    // x 200 is outside the 80 pixel button, and the next move returns to its middle. Coming back
    // neither resumes the repetition nor makes the release send, so the action at 0.1 remains the
    // only one.
    QTest::mouseMove(button, QPoint(200, 15));
    QTest::mouseMove(button, QPoint(40, 15));
    advance(0.5, 0.005);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    expectActionsAt({0.1});
}

TEST_F(MVActionButtonTest, WithoutATargetTheButtonSendsToNoOne) {
    MVActionButton lone(&window);
    lone.setActionName("unknown");
    // No action is registered under this name, so the button is left without a target and
    // sendAction must do nothing.
    owner->properties->configureActionControl(lone);
    lone.sendAction();
    EXPECT_TRUE(target->names.isEmpty()) << "an action no one registered reached a target";
    // The buttons and the properties hold their targets weakly: once the owner lets
    // go, the target is gone, and a press sends to no one.
    const std::weak_ptr<Target> watch = target;
    // Drops the test's own strong reference. If the weak one has not expired afterwards, the
    // button or the properties were keeping the target alive.
    target.reset();
    EXPECT_TRUE(watch.expired()) << "something beside its owner kept the target alive";
    // Sending after the target is gone has to pass without touching the destroyed object.
    button->sendAction();
    EXPECT_TRUE(watch.expired());
}

TEST_F(MVStyledViewsTest, TheShowButtonReportsPressAndReleaseAndSendsNoClick) {
    auto delegate = std::make_shared<ShowDelegate>();
    auto* button = new MVShowButton(&window);
    button->setDelegate(delegate);
    button->setGeometry(10, 10, 80, 30);
    button->show();
    int clicks = 0;
    // A press and release inside a QAbstractButton normally emits clicked, so a count of 0 shows
    // that the button handles the mouse itself.
    QObject::connect(button, &QAbstractButton::clicked, button, [&] { ++clicks; });
    // The test sets no text, so the button brings this title along.
    EXPECT_EQ(button->text(), "Show");
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    EXPECT_EQ(delegate->log, (QStringList{"down", "up"}));
    EXPECT_EQ(clicks, 0);
}

TEST_F(MVStyledViewsTest, TheValueLabelShowsTheShownWholeNumberAndFollowsItsProperty) {
    const auto opacity = owner->add("opacity", "Opacity", 0, 1, 0.256f);
    MVValueLabel label(&window);
    label.setText("--");
    label.setPropertyName("none");
    // The owner has no property called "none", so the label is not bound and keeps the text it
    // had.
    owner->properties->configureControl(label);
    EXPECT_EQ(label.text(), "--");
    label.setPropertyName("opacity");
    owner->properties->configureControl(label);
    // 0.256 is shown as a whole percentage: 25.6 rounds to 26.
    EXPECT_EQ(label.text(), "26");
    owner->properties->setFloat(0.5f, "opacity");
    EXPECT_EQ(label.text(), "50");
    // -0.004 is -0.4 when shown and rounds to zero, which must read "0" and not "-0".
    const auto other = owner->add("flow", "Flow", -1, 1, -0.004f);
    label.configureFromProperty(other);
    EXPECT_EQ(label.text(), "0");
    // The label now follows flow, so a change of opacity, its former property, must leave the text
    // alone.
    opacity->setValue(0.9f);
    EXPECT_EQ(label.text(), "0");
}

TEST_F(MVStyledViewsTest, TheTextFieldsClearButtonShowsWhileEditingAndEmptiesIt) {
    auto* field = new MVTextField(&window);
    field->setGeometry(10, 10, 200, 30);
    field->show();
    EXPECT_FALSE(field->clearAction()->isVisible());
    window.activateWindow();
    // Keyboard focus only takes effect in an active window. If the window does not become active,
    // the test stops here instead of failing over missing text.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::keyClicks(field, "Layer 7");
    EXPECT_EQ(field->text(), "Layer 7");
    EXPECT_TRUE(field->clearAction()->isVisible());
    field->clearAction()->trigger();
    EXPECT_EQ(field->text(), "");

    // The picture: a see-through cross in a half-transparent disc.
    const QImage image = MVTextField::clearButtonImage(1);
    EXPECT_EQ(image.size(), QSize(14, 14));
    // The three points are the middle of the cross, where the disc is cut through, a spot between
    // its upper arms, where the disc is half transparent, and the corner outside the disc.
    EXPECT_EQ(image.pixelColor(7, 7).alpha(), 0);
    EXPECT_NEAR(image.pixelColor(7, 2).alphaF(), 0.5, 0.02);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST_F(MVStyledViewsTest, TheBadgeHidesBelowTwoAndIsACircleOrACapsule) {
    auto* badge = new MVNumberBadgeView(&window);
    badge->setGeometry(10, 10, 40, 24);
    for (std::uint64_t hidden : {0u, 1u}) {
        badge->setValue(hidden);
        EXPECT_FALSE(badge->isVisible()) << hidden;
    }
    badge->setValue(2);
    EXPECT_TRUE(badge->isVisible());
    const QRectF circle = badge->shapeRect();
    // Round, give or take the fallback face's wide digits.
    EXPECT_NEAR(circle.width(), circle.height(), 1.0);
    // A third of the height above the centre avoids the digit, so the pixel shows the badge's own
    // orange.
    const QColor centre = pixel(*badge, circle.center().toPoint() + QPoint(0, -circle.height() / 3));
    expectColor(centre, qColorFromColor(morvessanOrangeColor()));
    EXPECT_EQ(pixel(*badge, QPoint(0, 0)).alpha(), 0);
    // Two digits need more width than height, which stretches the circle into a capsule.
    badge->setValue(12);
    EXPECT_GT(badge->shapeRect().width(), badge->shapeRect().height());
}

TEST_F(MVStyledViewsTest, TheBackdropsShowTheirGreyAtTheirAlpha) {
    MVLightGrayView light(&window);
    MVDarkerGrayView darker(&window);
    MVDarkerMoreGrayView darkest(&window);
    // Before an alpha is set, the backdrop is fully transparent.
    EXPECT_EQ(light.backdropColor().alpha(), 0);
    light.setColorAlpha(0.5);
    EXPECT_EQ(light.backdropColor(), QColor::fromRgbF(0.8, 0.8, 0.8, 0.5));
    // On the light view this flag overrides the alpha: 0.5 was just set, and the colour still
    // turns fully transparent.
    light.setShowOnlyInIB(true);
    EXPECT_EQ(light.backdropColor().alpha(), 0);
    darker.setColorAlpha(1);
    EXPECT_EQ(darker.backdropColor(), QColor::fromRgbF(0.25, 0.25, 0.25));
    // The darkest view follows neither setting: with an alpha of 0 and the flag on, it is still
    // opaque.
    darkest.setColorAlpha(0);
    darkest.setShowOnlyInIB(true);
    EXPECT_EQ(darkest.backdropColor(), QColor::fromRgbF(0.18, 0.18, 0.18));

    auto* dark = new MVDarkGrayView(&window);
    dark->setGeometry(10, 10, 50, 20);
    dark->setColorAlpha(1);
    dark->setBottomLine(true);
    dark->show();
    expectColor(pixel(*dark, QPoint(25, 0)), QColor::fromRgbF(0.35, 0.35, 0.35));
    // The view is 20 high, so 19 is its last row and holds the line, while row 0 above shows the
    // plain backdrop.
    expectColor(pixel(*dark, QPoint(25, 19)), qColorFromColor(morvessanGrayLineColor()));
}

}  // namespace
