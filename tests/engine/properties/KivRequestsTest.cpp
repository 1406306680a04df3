/*
 * Checks that a request function turns its arguments into one notification on the default centre,
 * with the arguments as a map in the notification's object. A progress request also carries a
 * completion block. An observer that takes the block becomes the one to run it; if nobody takes
 * it, the shared main queue runs it when it is next drained. Centre and queue are process-wide, so
 * the fixture resets both before and after each test.
 */
#include "engine/properties/KivRequests.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

class KivRequests : public ::testing::Test {
protected:
    void SetUp() override {
        NotificationCenter::resetDefaultCenter();
        MainQueue::shared().reset();
    }
    void TearDown() override {
        // The observers capture the fixture or a test's locals, so they must not outlive the test:
        // a later post would call into destroyed objects.
        NotificationCenter::resetDefaultCenter();
        MainQueue::shared().reset();
    }

    // Records every request posted on the default centre.
    void listen() {
        for (const QString& name : {KivShowAlertRequestNotification, KivShowProgressRequestNotification,
                                    KivHideProgressRequestNotification, KivInfoBarRequestNotification}) {
            NotificationCenter::defaultCenter()->addObserver(this, name, nullptr, [this](const Notification& n) {
                posted.push_back(n);
            });
        }
    }

    std::vector<Notification> posted;
};

TEST_F(KivRequests, EachRequestPostsItsNameAndDictionary) {
    listen();
    struct Case {
        std::function<void()> request;
        QString name;
        QVariantMap object;  // empty: no object
    };
    const std::vector<Case> cases = {
        {[] { KivRequestShowAlert("Title", "Text"); }, "KivShowAlertRequest", {{"title", "Title"}, {"description", "Text"}}},
        {[] { KivRequestHideProgress(); }, "KivHideProgressRequest", {}},
        {[] { KivRequestShowInfoBar("Undo Brush", true); }, "KivInfoBarRequest", {{"text", "Undo Brush"}, {"autohide", true}}},
        {[] { KivRequestShowInfoBar("X:1.00", false); }, "KivInfoBarRequest", {{"text", "X:1.00"}, {"autohide", false}}},
        {[] { KivRequestHideInfoBar(); }, "KivInfoBarRequest", {}},
    };
    for (const Case& c : cases) {
        // The observers stay registered through all cases, so the previous case's notification has
        // to go before the count is checked.
        posted.clear();
        c.request();
        ASSERT_EQ(posted.size(), 1u) << c.name.toStdString();
        EXPECT_EQ(posted[0].name(), c.name);
        EXPECT_TRUE(posted[0].userInfo().isEmpty());
        // Showing and hiding the info bar post the same name, and only the object tells them
        // apart. Hiding is checked with isValid() because toMap() gives an empty map for an
        // invalid variant too.
        if (c.object.isEmpty()) {
            EXPECT_FALSE(posted[0].object().isValid()) << c.name.toStdString();
        } else {
            EXPECT_EQ(posted[0].object().toMap(), c.object) << c.name.toStdString();
        }
    }
}

TEST_F(KivRequests, ProgressRequestCarriesItsFieldsAndTheServerRunsTheCompletion) {
    int runs = 0;
    std::function<void()> served;
    NotificationCenter::defaultCenter()->addObserver(
        this, KivShowProgressRequestNotification, nullptr, [&](const Notification& n) {
            const QVariantMap object = n.object().toMap();
            EXPECT_EQ(object.value("title").toString(), "Merging");
            EXPECT_EQ(object.value("description").toString(), "Layers");
            // The kind travels as its integer value: ProgressBar arrives as 2.
            EXPECT_EQ(object.value("progressType").toInt(), 2);
            EXPECT_EQ(object.value("animated").toBool(), false);
            // Taking the block while the post is still running is what keeps it off the main
            // queue; it is stored here so the test can choose when to run it.
            served = object.value("completion").value<KivRequestCompletion>().take();
        });
    KivRequestShowProgress("Merging", "Layers", KivProgressAlertKind::ProgressBar, false, [&] { ++runs; });
    ASSERT_TRUE(served);
    // The server took the completion: nothing is left for the main queue.
    EXPECT_EQ(MainQueue::shared().drain(), 0u);
    EXPECT_EQ(runs, 0);
    served();
    EXPECT_EQ(runs, 1);
}

TEST_F(KivRequests, WithNobodyServingTheCompletionRunsOnTheNextTurn) {
    for (const bool someoneListens : {false, true}) {
        SCOPED_TRACE(someoneListens);
        NotificationCenter::resetDefaultCenter();
        posted.clear();
        if (someoneListens) listen();  // hears the request but does not serve it
        int runs = 0;
        KivRequestShowProgress("Opening", "", KivProgressAlertKind::Activity, true, [&] { ++runs; });
        EXPECT_EQ(runs, 0);
        // drain() returns how many blocks it ran. It is 1 in both passes, because hearing the
        // request without taking the completion does not count as serving it.
        EXPECT_EQ(MainQueue::shared().drain(), 1u);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(posted.size(), someoneListens ? 1u : 0u);
    }
}

TEST(KivRequestCompletion, HandsItsBlockOutOnceAcrossCopies) {
    int runs = 0;
    const KivRequestCompletion completion([&] { ++runs; });
    // The round trip through QVariant is how the completion travels inside a notification. Copies
    // share one taken state, so a take() on the copy also empties the original.
    const KivRequestCompletion copy = QVariant::fromValue(completion).value<KivRequestCompletion>();
    EXPECT_FALSE(copy.isTaken());
    std::function<void()> first = copy.take();
    ASSERT_TRUE(first);
    EXPECT_TRUE(completion.isTaken());
    EXPECT_FALSE(completion.take());
    first();
    EXPECT_EQ(runs, 1);
    // A default-built completion holds no block, so take() gives an empty function.
    EXPECT_FALSE(KivRequestCompletion().take());
}

}  // namespace
