/*
 * Exercises observers that tie a target's member function to a notification or to a key path of an
 * object. Panel records what reaches it, and Layer is a small observed object that announces its
 * own changes. Tests register through a factory function, post or change a value, and count the
 * records. An observation ends by cleanup() or when the returned shared pointer lets go of the
 * observer, so the pointers are kept in variables for as long as delivery is wanted.
 */
#include "foundation/KivObserver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Panel {
    std::vector<QString> heard;
    std::vector<QVariantMap> changes;
    // Set only where the panel must reach its own observer from inside a callback.
    std::shared_ptr<KivObserver> observer;
    void changed(const Notification& n) { heard.push_back(n.name()); }
    // Ends the observation in the middle of a delivery, so the centre has to cope with its
    // registrations changing while it posts.
    void detachWhenCalled(const Notification& n) {
        heard.push_back(n.name());
        observer->cleanup();
    }
    void valueChanged(const QVariantMap& change) { changes.push_back(change); }
};

struct Layer : KeyValueObservable {
    double opacity = 1;
    // The old value is saved before the assignment because the announcement needs both, and it is
    // sent once the new value is in place.
    void setOpacity(double value) {
        const double old = opacity;
        opacity = value;
        didChangeValueForKey("opacity", old, value);
    }
};

class KivObserverTest : public ::testing::Test {
protected:
    void SetUp() override { NotificationCenter::resetDefaultCenter(); }
    // The provider is static and may hold a test's centre, so it is cleared for the next test.
    void TearDown() override { KivObserver::setActiveCenterProvider(nullptr); }
};

// Registrations with the same target, method, name and sender merge, so one post is heard once and
// not twice. The merge also works in reverse: cleaning up the first observer silences the second,
// although nobody called cleanup() on that one.
TEST_F(KivObserverTest, TwoObserversOfOneTargetNameAndSenderShareOneRegistration) {
    Panel panel;
    auto first = KivObserver::observeNotification("KivLayerTreeDidChange", &panel, &Panel::changed);
    auto second = KivObserver::observeNotification("KivLayerTreeDidChange", &panel, &Panel::changed);
    auto center = NotificationCenter::defaultCenter();
    center->postNotificationName("KivLayerTreeDidChange");
    EXPECT_EQ(panel.heard.size(), 1u);

    first->cleanup();  // removes the shared registration
    center->postNotificationName("KivLayerTreeDidChange");
    EXPECT_EQ(panel.heard.size(), 1u);
    EXPECT_TRUE(first->isCleanedUp());
    EXPECT_EQ(first->target(), nullptr);
}

TEST_F(KivObserverTest, CleanupEndsTheObservationOnceAndDestructionAfterwardsRemovesNothing) {
    Panel panel;
    auto center = NotificationCenter::defaultCenter();
    auto observer = KivObserver::observeNotification("A", &panel, &Panel::changed);
    observer->cleanup();
    center->postNotificationName("A");
    EXPECT_TRUE(panel.heard.empty());

    auto later = KivObserver::observeNotification("A", &panel, &Panel::changed);
    observer.reset();  // already cleaned up: must not remove the later registration
    center->postNotificationName("A");
    EXPECT_EQ(panel.heard.size(), 1u);
    later.reset();  // destruction ends the observation
    center->postNotificationName("A");
    EXPECT_EQ(panel.heard.size(), 1u);
    // Neither observer leaves a registration behind in the centre.
    EXPECT_EQ(center->observerCount(), 0u);
}

TEST_F(KivObserverTest, AnObserverWithASenderHearsOnlyThatSender) {
    Panel panel;
    // Only the addresses serve as senders. Both integers hold 0, so a comparison by value would
    // wrongly match them.
    int layerA = 0, layerB = 0;
    auto observer = KivObserver::observeNotification("Modified", &panel, &layerA, &Panel::changed);
    EXPECT_EQ(observer->observedSender(), &layerA);
    NotificationCenter::defaultCenter()->postNotificationName("Modified", &layerB);
    EXPECT_TRUE(panel.heard.empty());
    NotificationCenter::defaultCenter()->postNotificationName("Modified", &layerA);
    EXPECT_EQ(panel.heard.size(), 1u);
    EXPECT_EQ(observer->targetClass(), std::type_index(typeid(Panel)));
    EXPECT_EQ(observer->notifName(), "Modified");
}

TEST_F(KivObserverTest, ATargetMayCleanUpItsObserverWhileBeingCalled) {
    Panel panel;
    Panel other;
    panel.observer = KivObserver::observeNotification("N", &panel, &Panel::detachWhenCalled);
    auto otherObserver = KivObserver::observeNotification("N", &other, &Panel::changed);
    // The first post reaches both panels, although one registration disappears during it; the
    // second reaches only the other panel. Hence the counts of 1 and 2.
    NotificationCenter::defaultCenter()->postNotificationName("N");
    NotificationCenter::defaultCenter()->postNotificationName("N");
    EXPECT_EQ(panel.heard.size(), 1u);
    EXPECT_EQ(other.heard.size(), 2u);
}

TEST_F(KivObserverTest, ActiveDocumentObservationsUseTheActiveDocumentsCentre) {
    Panel panel;
    auto none = KivObserver::observeNotificationForActiveDoc("KivStrokeDidDraw", &panel, &Panel::changed);
    ASSERT_TRUE(none);  // no document is active: an observer that observes nothing
    EXPECT_EQ(none->notificationCenter(), nullptr);
    none->cleanup();

    auto documentCenter = std::make_shared<NotificationCenter>();
    // The lambda shares ownership of the centre, which keeps it alive until TearDown clears the
    // provider.
    KivObserver::setActiveCenterProvider([documentCenter] { return documentCenter; });
    auto observer = KivObserver::observeNotificationForActiveDoc("KivStrokeDidDraw", &panel, &Panel::changed);
    EXPECT_EQ(observer->notificationCenter(), documentCenter);
    NotificationCenter::defaultCenter()->postNotificationName("KivStrokeDidDraw");
    // A post of the same name to the default centre must not leak into an observation made for the
    // active document.
    EXPECT_TRUE(panel.heard.empty());
    documentCenter->postNotification(Notification("KivStrokeDidDraw", QVariantMap{{"rect", 1}}));
    EXPECT_EQ(panel.heard.size(), 1u);
}

TEST_F(KivObserverTest, KeyValueObservationPassesTheChangeDictionary) {
    Panel panel;
    auto layer = std::make_shared<Layer>();
    auto observer = KivObserver::observeObject(layer, "opacity", &panel, &Panel::valueChanged,
                                               KeyValueObservable::OptionNew | KeyValueObservable::OptionOld);
    // Observations of the same target and key path are not merged, unlike notifications: one
    // change produces two records, in order of registration.
    auto plain = KivObserver::observeObject(layer, "opacity", &panel, &Panel::valueChanged);
    layer->setOpacity(0.5);
    ASSERT_EQ(panel.changes.size(), 2u);
    // The old value 1.0 is the layer's initial opacity. Without options, the second record carries
    // neither value.
    EXPECT_EQ(panel.changes[0], (QVariantMap{{"kind", 1}, {"new", 0.5}, {"old", 1.0}}));
    EXPECT_EQ(panel.changes[1], (QVariantMap{{"kind", 1}}));
    EXPECT_EQ(observer->keyPath(), "opacity");
    EXPECT_EQ(observer->observedObject(), layer);

    plain->cleanup();
    observer.reset();
    layer->setOpacity(0.25);
    EXPECT_EQ(panel.changes.size(), 2u);
    EXPECT_EQ(layer->observerCount(), 0u);
}

TEST_F(KivObserverTest, KeyValueObservationOfNothingOrOfAGoneObject) {
    Panel panel;
    // Without an object there is no observer at all, whereas a missing active document still
    // yields one that can be cleaned up.
    EXPECT_EQ(KivObserver::observeObject(nullptr, "opacity", &panel, &Panel::valueChanged), nullptr);
    auto layer = std::make_shared<Layer>();
    auto observer = KivObserver::observeObject(layer, "opacity", &panel, &Panel::valueChanged);
    // This drops the last owning pointer. The null result that follows shows that the observer
    // doesn't keep the object alive.
    layer.reset();
    EXPECT_EQ(observer->observedObject(), nullptr);
    observer->cleanup();  // the object has gone: nothing to remove
    EXPECT_TRUE(observer->isCleanedUp());
}

}  // namespace
