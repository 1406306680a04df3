/*
 * Registers closures with a NotificationCenter, posts to it and compares a log of what was called.
 * Delivery is synchronous, so the log can be read as soon as a post returns. Registrations are
 * keyed by an observer's address, often that of a plain local, and filtered by name and sender;
 * they end by explicit removal or when a weakly held listener or token expires.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace {

// Serves both as a typed sender and as an observer held weakly.
struct Listener {
    std::vector<QString> heard;
};

TEST(NotificationCenter, DeliversInRegistrationOrderFilteredByNameAndSender) {
    NotificationCenter center;
    int senderA = 0;
    int senderB = 0;
    std::vector<QString> log;
    // A null sender stands for any sender, and the empty name two lines below for any name.
    center.addObserver(&log, "Changed", nullptr, [&](const Notification&) { log.push_back("any sender"); });
    center.addObserver(&log, "Changed", &senderA, [&](const Notification&) { log.push_back("A only"); });
    center.addObserver(&log, QString(), nullptr, [&](const Notification& n) { log.push_back("all: " + n.name()); });

    center.postNotificationName("Changed", &senderA);
    center.postNotificationName("Changed", &senderB);
    center.postNotificationName("Other");
    // The first post reaches all three observers, the second misses "A only", and the third, which
    // has another name and no sender, reaches just the last.
    const std::vector<QString> expected = {"any sender", "A only", "all: Changed", "any sender", "all: Changed",
                                           "all: Other"};
    EXPECT_EQ(log, expected);
}

TEST(NotificationCenter, CarriesSenderObjectAndUserInfo) {
    NotificationCenter center;
    Listener sender;
    std::optional<Notification> copy;
    // The notification is copied out because the one passed in is only a reference for the length
    // of the call.
    center.addObserver(&center, "Stroke", nullptr, [&](const Notification& n) { copy = n; });
    center.postNotificationName("Stroke", &sender, {{"rect", 5}});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->sender(), &sender);
    EXPECT_EQ(copy->senderAs<Listener>(), &sender);
    EXPECT_EQ(copy->senderAs<int>(), nullptr);  // posted as another type
    EXPECT_EQ(copy->userInfo().value("rect").toInt(), 5);

    // This form carries a value as its object and has no sender, so senderAs gives null whatever
    // type is asked for.
    center.postNotification(Notification("Stroke", QVariantMap{{"layer", "L1"}}));
    EXPECT_EQ(copy->sender(), nullptr);
    EXPECT_EQ(copy->senderAs<Listener>(), nullptr);
    EXPECT_EQ(copy->object().toMap().value("layer").toString(), "L1");
}

TEST(NotificationCenter, ObserversRemovedDuringDeliveryAreNotCalledAndAddedOnesWait) {
    NotificationCenter center;
    std::vector<QString> log;
    int first = 0, second = 0, third = 0, late = 0;
    center.addObserver(&first, "N", nullptr, [&](const Notification&) {
        log.push_back("first");
        // The closure goes on using its captures after removing its own registration, so the
        // centre must keep it alive until it returns.
        center.removeObserver(&first);   // itself
        center.removeObserver(&third);   // one not reached yet
        center.addObserver(&late, "N", nullptr, [&](const Notification&) { log.push_back("late"); });
    });
    center.addObserver(&second, "N", nullptr, [&](const Notification&) { log.push_back("second"); });
    center.addObserver(&third, "N", nullptr, [&](const Notification&) { log.push_back("third"); });

    center.postNotificationName("N");
    EXPECT_EQ(log, (std::vector<QString>{"first", "second"}));
    log.clear();
    // "first" and "third" were removed in the first post, and "late", added during that post, now
    // takes its place after "second".
    center.postNotificationName("N");
    EXPECT_EQ(log, (std::vector<QString>{"second", "late"}));
}

TEST(NotificationCenter, PostingFromAnObserverDeliversAtOnce) {
    NotificationCenter center;
    std::vector<QString> log;
    center.addObserver(&log, "Outer", nullptr, [&](const Notification&) {
        log.push_back("outer begins");
        center.postNotificationName("Inner");
        log.push_back("outer ends");
    });
    center.addObserver(&log, "Inner", nullptr, [&](const Notification&) { log.push_back("inner"); });
    center.postNotificationName("Outer");
    EXPECT_EQ(log, (std::vector<QString>{"outer begins", "inner", "outer ends"}));
}

TEST(NotificationCenter, HoldsObserversWeakly) {
    NotificationCenter center;
    auto listener = std::make_shared<Listener>();
    // The listener arrives as a parameter; capturing the shared pointer in the closure would keep
    // it alive and defeat the weak hold.
    center.addObserver<Listener>(listener, "N", nullptr,
                                 [](Listener& l, const Notification& n) { l.heard.push_back(n.name()); });
    auto token = std::make_shared<int>(0);
    int calls = 0;
    // The observer here is a plain int, so the token's lifetime decides how long the registration
    // counts.
    center.addObserver(&calls, "N", nullptr, [&](const Notification&) { ++calls; }, token);

    center.postNotificationName("N");
    EXPECT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(calls, 1);

    std::weak_ptr<Listener> gone = listener;
    listener.reset();
    token.reset();
    EXPECT_TRUE(gone.expired());  // the centre kept no strong reference
    center.postNotificationName("N");
    EXPECT_EQ(calls, 1);
    // After a post that finds both owners gone, neither registration is counted any more.
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, RemovalByNameAndSender) {
    NotificationCenter center;
    int observer = 0;
    int sender = 0;
    int calls = 0;
    auto count = [&](const Notification&) { ++calls; };
    // The same observer holds three registrations. Removing "A" for the sender leaves 2, adding it
    // back makes 3, and removing "A" without a sender takes both "A" entries and leaves "B".
    center.addObserver(&observer, "A", &sender, count);
    center.addObserver(&observer, "A", nullptr, count);
    center.addObserver(&observer, "B", nullptr, count);

    center.removeObserver(&observer, "A", &sender);  // only the registration for that sender
    EXPECT_EQ(center.observerCount(), 2u);
    center.addObserver(&observer, "A", &sender, count);
    center.removeObserver(&observer, "A");  // any sender, the sender-specific one included
    EXPECT_EQ(center.observerCount(), 1u);
    center.postNotificationName("A", &sender);
    EXPECT_EQ(calls, 0);
    center.postNotificationName("B");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, DeliversOnThePostingThread) {
    NotificationCenter center;
    std::thread::id deliveredOn;
    center.addObserver(&center, "N", nullptr, [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread worker([&] {
        poster = std::this_thread::get_id();
        center.postNotificationName("N");
    });
    // Joining orders the worker's writes before the reads below, so the two ids need no lock.
    worker.join();
    EXPECT_EQ(deliveredOn, poster);
}

TEST(NotificationCenter, DefaultCentreIsSharedAndResettable) {
    // The local pointer keeps the old centre alive past the reset, so the last check compares two
    // living objects and cannot be misled by a reused address.
    auto center = NotificationCenter::defaultCenter();
    EXPECT_EQ(center, NotificationCenter::defaultCenter());
    int calls = 0;
    center->addObserver(&calls, "N", nullptr, [&](const Notification&) { ++calls; });
    NotificationCenter::resetDefaultCenter();
    NotificationCenter::defaultCenter()->postNotificationName("N");
    EXPECT_EQ(calls, 0);
    EXPECT_NE(center, NotificationCenter::defaultCenter());
}

}  // namespace
