/*
 * Supplies the parties around a property set: an owner that acts as its delegate, a document that
 * holds the undo manager, copyable objects for the owner's slots and a counter of notifications. A
 * change in the owner's set comes back through `propertyWillChange` and `propertyChanged`, which
 * log it and ask the set to record undo for the key. `endTurn` then drains the main queue, which
 * closes the undo group of that turn, so a test calls it between changes that are to be undone
 * separately. Since much of this rests on process-wide state, `PropertiesTest` resets that state
 * around each test.
 */
#pragma once

#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivObjectAccessors.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesDelegate.h"
#include "engine/properties/KivPropertiesImage.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/NSUndoManagerDetails.h"

#include "platform/Copying.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QJsonArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace propertiesfixtures {

// Counts the value and maximum notifications posted on the default centre.
class NotificationCounter {
public:
    NotificationCounter() {
        const auto centre = NotificationCenter::defaultCenter();
        // Both registrations use `this` as the observer and capture it, so the counter can't be
        // copied and the destructor has one observer to remove.
        centre->addObserver(this, KivProperty::ValueChangedNotification, nullptr,
                            [this](const Notification&) { ++values; });
        centre->addObserver(this, KivProperty::MaximumValueChangedNotification, nullptr,
                            [this](const Notification&) { ++maximums; });
    }
    ~NotificationCounter() { NotificationCenter::defaultCenter()->removeObserver(this); }
    NotificationCounter(const NotificationCounter&) = delete;
    NotificationCounter& operator=(const NotificationCounter&) = delete;

    int values = 0;
    int maximums = 0;
};

// An object for a slot: a named thing that copies itself.
class Thing : public Copying {
public:
    explicit Thing(QString name) : name(std::move(name)) {}
    // Gives a different object with an equal name, so a test can tell by pointer whether a slot
    // was copied and by name what was copied.
    std::shared_ptr<Copying> copy() const override { return std::make_shared<Thing>(name); }
    QString name;
};

// A null pointer, or an object that is not a `Thing`, gives a null string instead of failing, so
// an empty slot can be compared directly.
inline QString nameOf(const std::shared_ptr<Copying>& object) {
    const auto thing = std::dynamic_pointer_cast<Thing>(object);
    return thing ? thing->name : QString();
}

// An owner of a property set: logs its callbacks, records property undo for
// every key outside `ignoredUndoKeys`, and has a "brush" and a "pattern" object.
class Owner : public KivPropertiesDelegate, public std::enable_shared_from_this<Owner> {
public:
    static std::shared_ptr<Owner> make() {
        auto owner = std::make_shared<Owner>();
        // Done in this factory and not in a constructor, because no shared pointer to the owner
        // exists while it is being constructed.
        owner->properties->setDelegate(owner);
        // The accessors belong to the owner, so these callbacks capture a plain pointer: a shared
        // one would form a cycle and keep the owner alive forever. They must not be called after
        // the owner is gone.
        owner->accessors.addObject(
            "brush", [o = owner.get()] { return o->brush; },
            [o = owner.get()](const std::shared_ptr<Copying>& b) { o->brush = b; });
        owner->accessors.addObject(
            "pattern", [o = owner.get()] { return o->pattern; },
            [o = owner.get()](const std::shared_ptr<Copying>& p) { o->pattern = p; });
        // Has no setter and makes a new object on each read, so two reads agree in name but not in
        // address.
        owner->accessors.addGetter("defaultBrush", [] { return std::make_shared<Thing>("Round"); });
        return owner;
    }

    // Adds a property titled `title` with the given range and default.
    std::shared_ptr<KivProperty> add(const QString& key, const QString& title, float min = 0, float max = 1,
                                     float value = 0) {
        auto p = KivProperty::property();
        p->setTitle(title);
        p->setMinimumValue(min);
        p->setMaximumValue(max);
        p->setDefaultValue(value);
        properties->addProperty(p, key);
        return p;
    }

    // A change without a key is logged with a dash: "will -", against "will opacity" for the key
    // "opacity".
    void propertyWillChange(const std::optional<QString>& key) override { log << "will " + key.value_or("-"); }
    void propertyChanged(const std::optional<QString>& key) override {
        log << "did " + key.value_or("-");
        // Undo is recorded per key, so a change without a key is logged and nothing more. A test
        // puts a key in `ignoredUndoKeys` to change that property without an undo step.
        if (key && !ignoredUndoKeys.count(*key)) properties->addUndoWithKey(*key);
    }
    void updateControlImages() override { ++controlImageRebuilds; }
    // Points into the owner, so the result is valid only as long as the owner lives.
    const KivObjectAccessors* objectAccessors() const override { return &accessors; }

    std::shared_ptr<KivProperties> properties = KivProperties::properties();
    KivObjectAccessors accessors;
    std::shared_ptr<Copying> brush;
    std::shared_ptr<Copying> pattern;
    std::set<QString> ignoredUndoKeys;
    QStringList log;
    int controlImageRebuilds = 0;
};

// A document with an undo manager and a "resolution" property.
class Document : public KivPropertiesImage {
public:
    explicit Document(float resolution = 72) {
        auto p = KivProperty::property();
        p->setMinimumValue(1);
        p->setMaximumValue(5000);
        p->setConversionFactor(1);
        p->setDefaultValue(resolution);
        // The member initialisers below have already run when this body starts, so the set exists
        // by now.
        resolution_->addProperty(p, "resolution");
    }
    std::shared_ptr<UndoManager> undoManager() const override { return undoManager_; }
    std::shared_ptr<KivProperties> properties() const override { return resolution_; }
    // Built anew from `selected` on each call, so a test changes that list to make the details
    // before and after a step differ; "expanded" stays an empty array.
    QJsonObject undoDetails() const override {
        return {{"selected", QJsonArray::fromStringList(selected)}, {"expanded", QJsonArray()}};
    }

    QStringList selected;

private:
    std::shared_ptr<UndoManager> undoManager_ = std::make_shared<UndoManager>();
    std::shared_ptr<KivProperties> resolution_ = KivProperties::properties();
};

// Starts every test from a clean process state.
class PropertiesTest : public testing::Test {
protected:
    // Resetting before as well as after protects the test from state left by tests that don't use
    // this fixture.
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }

    static void resetAll() {
        MainQueue::shared().reset();
        // Counters local to a test body are destroyed before `TearDown`, so they unregister from
        // the centre they registered with before it is replaced here.
        NotificationCenter::resetDefaultCenter();
        KivActiveImage::reset();
        KivProperties::resetRememberedValues();
        resetUndoDetailsState();
    }

    // Ends the current main-queue turn, closing the undo manager's event group.
    static void endTurn() { MainQueue::shared().drain(); }
};

}  // namespace propertiesfixtures
