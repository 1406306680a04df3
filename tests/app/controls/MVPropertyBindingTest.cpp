// The binding contract every property-bound control keeps: found by the
// property set in a widget tree, bound once however often it is configured,
// following its own property by identity without writing back, and writing
// through the owning set, inside the control-gesture mark where asked.
#include "app/controls/MVPropertyBinding.h"
#include "app/controls/MVWidgetBindingView.h"

#include "engine/document/KivLayer3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/MVControlProtocol.h"
#include "platform/NotificationCenter.h"
#include "tests/engine/document/DocumentFixtures.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The least control: it shows the value it read and writes what it is told to.
class ProbeControl : public QWidget, public KivBindingView, public MVControlProtocol {
public:
    // The callback is the one place that raises reads, so the tests can tell a value that came by
    // notification from the one taken at configuration. It dereferences the property unchecked and
    // so relies on running only while bound. It must also not run while binding is being
    // constructed, because reads and shown are declared later and are not yet initialised then.
    explicit ProbeControl(const QString& key, QWidget* parent = nullptr)
        : QWidget(parent), binding([this] { ++reads, shown = binding.property()->value(); }) {
        binding.setPropertyName(key);
    }
    std::vector<KivBindingView*> subviews() const override { return {}; }
    std::optional<QString> propertyName() const override { return binding.propertyName(); }
    // Takes the first value directly, without touching reads. The property is looked up again
    // through the binding, not taken from the argument, so a null or refused property leaves shown
    // as it was.
    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override {
        ++configurations;
        binding.bind(property);
        if (binding.property()) shown = binding.property()->value();
    }
    // Both paths hand the same lambda to the binding, which supplies the property set and the key.
    // The result is false when there is no set left to write to. shown is not touched here, so it
    // changes only when the notification of the write comes back.
    bool userSets(float value, bool inGesture) {
        const auto write = [value](KivProperties& properties, const QString& key) { properties.setFloat(value, key); };
        return inGesture ? binding.writeInControlGesture(write) : binding.write(write);
    }

    MVPropertyBinding binding;
    int configurations = 0;
    int reads = 0;
    // No test writes -1, so a control that was never configured cannot pass for one showing 0 or
    // 1.
    float shown = -1;
};

class MVPropertyBindingTest : public ::testing::Test {
protected:
    // The centre and the processing manager are shared by the whole process, so observers or a
    // gesture mark left by an earlier test would show up here. The fixture's members are built
    // before this runs, so the layer already exists at the reset.
    void SetUp() override {
        NotificationCenter::resetDefaultCenter();
        KivProcessingManager::resetSharedInstance();
    }
    void TearDown() override { NotificationCenter::resetDefaultCenter(); }

    // The order of these three matters: members are initialised as declared, and both the layer
    // and the undo manager are taken from the image.
    std::shared_ptr<documentfixtures::FakeImage> image = std::make_shared<documentfixtures::FakeImage>();
    std::shared_ptr<KivLayer3> layer = KivLayer3::initWithImage(image);
    std::shared_ptr<UndoManager> undo = image->undoManager();
};

// deep sits three levels down under plain widgets and is found. outer is itself a control, so the
// search ends there and inner is not configured. unknown is reachable, but the layer has no
// property under its key.
TEST_F(MVPropertyBindingTest, ThePropertySetFindsControlsAtAnyDepthButNotInsideAControl) {
    QWidget panel;
    auto* box = new QWidget(&panel);
    auto* deep = new ProbeControl(QStringLiteral("opacity"), new QWidget(box));
    auto* outer = new ProbeControl(QStringLiteral("opacity"), &panel);
    auto* inner = new ProbeControl(QStringLiteral("opacity"), outer);
    auto* unknown = new ProbeControl(QStringLiteral("noSuchKey"), box);

    layer->properties()->configureView(MVWidgetBindingView(&panel));

    EXPECT_TRUE(deep->binding.isBoundTo(layer->properties()->propertyForKey("opacity")));
    EXPECT_TRUE(outer->binding.isBound());
    EXPECT_EQ(inner->configurations, 0);
    EXPECT_EQ(unknown->configurations, 0);
    // Nothing sets the opacity here, so 1 is the layer's starting value, read during
    // configuration.
    EXPECT_FLOAT_EQ(deep->shown, 1.0f);
}

TEST_F(MVPropertyBindingTest, BindingTwiceRegistersOnceAndOneUserChangeIsOneWriteAndOneUndoStep) {
    QWidget panel;
    auto* control = new ProbeControl(QStringLiteral("opacity"), &panel);
    const auto center = NotificationCenter::defaultCenter();
    // A baseline rather than a fixed number, because other objects may already be observing. The
    // first configuration adds one observer and the second adds none.
    const std::size_t before = center->observerCount();
    layer->properties()->configureView(MVWidgetBindingView(&panel));
    const std::size_t once = center->observerCount();
    layer->properties()->configureView(MVWidgetBindingView(&panel));
    EXPECT_EQ(center->observerCount(), once);
    EXPECT_EQ(once, before + 1);

    int writes = 0;
    // Registered without a sender, so it hears the layer's opacity change without naming the
    // property.
    center->addObserver(this, KivProperty::ValueChangedNotification, nullptr, [&](const Notification&) { ++writes; });
    ASSERT_TRUE(control->userSets(0.5f, true));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(undo->undoCount(), 1u);
    EXPECT_FLOAT_EQ(control->shown, 0.5f);

    // Undo moves the control back and nothing writes again.
    undo->undo();
    // Undoing posts the second value change, which takes the control from 0.5 back to 1. A control
    // that answered by writing its value back would post a third change or disturb the undo and
    // redo counts checked below.
    EXPECT_FLOAT_EQ(control->shown, 1.0f);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(undo->undoCount(), 0u);
    EXPECT_EQ(undo->redoCount(), 1u);
    // The lambda refers to the local writes, so the observer has to go before this function
    // returns.
    center->removeObserver(this);
}

TEST_F(MVPropertyBindingTest, FollowsItsOwnPropertyOnlyByIdentity) {
    // Both layers have a property with the key "opacity", so the key cannot tell the two apart;
    // only the property object can.
    const auto otherLayer = KivLayer3::initWithImage(image);
    ProbeControl control(QStringLiteral("opacity"));
    layer->properties()->configureControl(control);
    otherLayer->properties()->setFloat(0.25f, "opacity");
    EXPECT_EQ(control.reads, 0);
    layer->properties()->setFloat(0.75f, "opacity");
    EXPECT_EQ(control.reads, 1);
    EXPECT_FLOAT_EQ(control.shown, 0.75f);
    // An unexpected notification object is ignored.
    NotificationCenter::defaultCenter()->postNotificationName(KivProperty::ValueChangedNotification, &control);
    EXPECT_EQ(control.reads, 1);
}

TEST_F(MVPropertyBindingTest, TheGestureMarkIsSetInsideTheWriteAndClearedAfterIt) {
    ProbeControl control(QStringLiteral("opacity"));
    layer->properties()->configureControl(control);
    std::vector<bool> marks;
    // The observer runs during the write, so marks holds the state of the manager at that moment
    // and not the state after userSets has returned.
    NotificationCenter::defaultCenter()->addObserver(this, KivProperty::ValueChangedNotification, nullptr,
                                                     [&](const Notification&) {
                                                         const auto& manager = KivProcessingManager::sharedInstance();
                                                         marks.push_back(manager.hasControlGestureStarted() &&
                                                                         !manager.canStartNewGesture());
                                                     });
    ASSERT_TRUE(control.userSets(0.3f, true));
    ASSERT_TRUE(control.userSets(0.4f, false));
    // The first write sees the mark. The second, made outside a gesture, does not, which also
    // shows that the first one's mark did not outlive it.
    EXPECT_EQ(marks, (std::vector<bool>{true, false}));
    EXPECT_FALSE(KivProcessingManager::sharedInstance().hasControlGestureStarted());
    NotificationCenter::defaultCenter()->removeObserver(this);
}

TEST_F(MVPropertyBindingTest, AnUnboundControlOrOneWhoseSetHasGoneWritesNothing) {
    ProbeControl control(QStringLiteral("opacity"));
    EXPECT_FALSE(control.userSets(0.5f, true));
    // A refused write must not leave the mark behind, so this is checked apart from the result.
    EXPECT_FALSE(KivProcessingManager::sharedInstance().hasControlGestureStarted());
    {
        // The inner scope ends the test's only strong reference to this layer while the control
        // lives on.
        const auto lone = KivLayer3::initWithImage(image);
        lone->properties()->configureControl(control);
        const auto property = control.binding.property();
        ASSERT_TRUE(property);
    }
    // The control holds its property strongly, but the set is gone.
    EXPECT_TRUE(control.binding.isBound());
    // Being bound is no promise that a write will succeed: isBound is still true here, yet the
    // write reports false.
    EXPECT_FALSE(control.userSets(0.5f, false));
    control.binding.unbind();
    EXPECT_FALSE(control.binding.isBound());
}

}  // namespace
