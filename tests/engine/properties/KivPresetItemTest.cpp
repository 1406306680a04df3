/*
 * Pins down how a preset item gets its identity, is written to and read from a dictionary,
 * announces changes and caches its thumbnail, and where a key and number row departs from a plain
 * item. Where a type, a size or a rendered thumbnail is needed, the tests use Brushlike from the
 * fixtures, since the base item throws when asked for its type. The identifier counter is shared
 * between items, so exact numbers can be expected only after a reset. Posted counts notifications
 * from its construction on, so the place where a test creates it decides what is counted.
 */
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivPresetKeyNumberItem.h"

#include "PresetFixtures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using presetfixtures::Brushlike;
using presetfixtures::Posted;

TEST(KivPresetItem, NumbersItemsFrom1000AndCopiesGetFreshIdentities) {
    // Without the reset the numbers would depend on the items made earlier in the process. After
    // it the order of creation matters: first takes 1000, second 1001 and the copy below 1002.
    KivPresetItem::resetIdentifierCounter();
    auto first = Brushlike::named("Chalk", 30);
    auto second = KivPresetItem::init();
    EXPECT_EQ(first->identifier(), 1000);
    EXPECT_EQ(second->identifier(), 1001);
    EXPECT_EQ(second->name(), "Item");
    EXPECT_TRUE(second->enabled());
    EXPECT_FALSE(second->changedAfterLastLoadOrSave());

    // Puts the original in a state unlike a new item's, so the checks on the copy can tell what is
    // carried over (name, size, enabled being false) from what starts anew (uniqId 0, no cached
    // thumbnail).
    first->thumbnail();
    first->setEnabled(false);
    first->setUniqId(4);
    // copyItem() returns a base pointer, so the cast also checks that the copy kept the class of
    // its original.
    auto copy = std::dynamic_pointer_cast<Brushlike>(first->copyItem());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->identifier(), 1002);
    EXPECT_EQ(copy->name(), "Chalk");
    EXPECT_EQ(copy->size(), 30);
    EXPECT_FALSE(copy->enabled());
    EXPECT_EQ(copy->uniqId(), 0);
    EXPECT_FALSE(copy->hasCachedThumbnail());
    EXPECT_NE(copy->storedIdentifier(), first->storedIdentifier());
    // Stored identifiers are upper-case UUIDs.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                    .match(first->storedIdentifier())
                    .hasMatch())
        << first->storedIdentifier().toStdString();

    // The copy changes independently.
    first->properties()->setFloat(50, "size");
    // Stays at 30 only if the copy has a property set of its own; with a shared set it would read
    // 50.
    EXPECT_EQ(copy->size(), 30);
}

TEST(KivPresetItem, WritesAndReadsItsDictionary) {
    auto base = KivPresetItem::init();
    base->setNameQuiet("Plain");
    const QVariantMap plain = base->dictionaryValue();
    // QVariantMap keeps its keys sorted, so the expected lists are alphabetical and say nothing
    // about the order of writing. A base item writes two keys; Brushlike below adds "identifier"
    // and "type".
    EXPECT_EQ(plain.keys(), (QStringList{"name", "properties"}));
    EXPECT_EQ(plain.value("name"), "Plain");
    // The keyboard unit is not saved.
    EXPECT_TRUE(plain.value("properties").toMap().isEmpty());

    auto brush = Brushlike::named("Chalk", 30);
    const QVariantMap stored = brush->dictionaryValue();
    EXPECT_EQ(stored.keys(), (QStringList{"identifier", "name", "properties", "type"}));
    EXPECT_EQ(stored.value("identifier"), brush->storedIdentifier());
    EXPECT_EQ(stored.value("type"), "brushlike");
    EXPECT_EQ(stored.value("properties").toMap().value("size").toFloat(), 30);

    // Reading goes through the class object, which decides the type of the result. Filling in the
    // stored values must not count as a change, hence the flag check at the end.
    auto read = std::dynamic_pointer_cast<Brushlike>(Brushlike::itemClass().instantiateWithDictionary(stored));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name(), "Chalk");
    EXPECT_EQ(read->size(), 30);
    EXPECT_FALSE(read->changedAfterLastLoadOrSave());

    // No name: read as none, written back as "Untitled", which the item keeps.
    auto unnamed = Brushlike::itemClass().instantiateWithDictionary({{"properties", QVariantMap{{"size", 5}}}});
    // Has to come before dictionaryValue(), which sets the item's own name and not just the entry
    // in the map it returns.
    EXPECT_TRUE(unnamed->name().isEmpty());
    EXPECT_EQ(unnamed->dictionaryValue().value("name"), "Untitled");
    EXPECT_EQ(unnamed->name(), "Untitled");
    // Unknown keys and missing properties keep the defaults.
    auto odd = std::dynamic_pointer_cast<Brushlike>(
        Brushlike::itemClass().instantiateWithDictionary({{"name", "x"}, {"properties", QVariantMap{{"zz", 3}}}}));
    // 10 is the size a Brushlike has when the dictionary gives none.
    EXPECT_EQ(odd->size(), 10);
}

TEST(KivPresetItem, ReportsRenamesAndPropertyChanges) {
    auto brush = Brushlike::named("Chalk");
    // Created after the brush, so anything posted while the brush was being made stays out of the
    // counts.
    Posted posted(KivPresetItem::DidChangeNotification);

    brush->setName("Chalk");
    EXPECT_EQ(posted.count(), 0);
    EXPECT_FALSE(brush->objectChangedFlag());

    // Fills the cache, as otherwise the check that the rename dropped the thumbnail would pass
    // without proving anything.
    brush->thumbnail();
    brush->setName("Charcoal");
    ASSERT_EQ(posted.count(), 1);
    const QVariantMap payload = posted.list[0].object().toMap();
    EXPECT_EQ(payload.keys(), (QStringList{"change", "key", "presetItem", "properties"}));
    // A rename arrives as change 1 with key "name", a property write as change 0 with the
    // property's key. The two also raise different flags: objectChangedFlag here,
    // propertyChangedFlag for the size below.
    EXPECT_EQ(payload.value("change").toInt(), 1);
    EXPECT_EQ(payload.value("key"), "name");
    EXPECT_EQ(payload.value("presetItem").value<std::shared_ptr<KivPresetItem>>(), brush);
    EXPECT_EQ(payload.value("properties").value<std::shared_ptr<KivProperties>>(), brush->properties());
    EXPECT_TRUE(posted.list[0].userInfo().isEmpty());
    EXPECT_TRUE(brush->objectChangedFlag());
    EXPECT_FALSE(brush->hasCachedThumbnail());

    brush->properties()->setFloat(20, "size");
    ASSERT_EQ(posted.count(), 2);
    EXPECT_EQ(posted.list[1].object().toMap().value("change").toInt(), 0);
    EXPECT_EQ(posted.list[1].object().toMap().value("key"), "size");
    EXPECT_TRUE(brush->propertyChangedFlag());

    // With the set's notifications off: flagged and thumbnails dropped, nothing posted.
    brush->resetChangedAfterLastLoadOrSave();
    // With the flags reset and a thumbnail made afresh, the raised flag and the dropped cache
    // below can come only from the write of 25.
    brush->thumbnail();
    brush->properties()->disableNotifications();
    brush->properties()->setFloat(25, "size");
    EXPECT_EQ(posted.count(), 2);
    EXPECT_TRUE(brush->propertyChangedFlag());
    EXPECT_FALSE(brush->hasCachedThumbnail());

    // Renaming through the "name" object slot is a rename.
    brush->properties()->enableNotifications();
    // The object put back is a copy of the current one, so the name does not change and the count
    // stays at 2, just as setName with an unchanged name posts nothing.
    brush->properties()->setObject(brush->properties()->objectNamed("name")->copy(), "name");
    EXPECT_EQ(posted.count(), 2);
}

TEST(KivPresetItem, CachesThumbnailsAtWholePointSizes) {
    auto brush = Brushlike::named("Chalk");
    EXPECT_EQ(brush->thumbnailSize(), CGSizeMake(50, 50));
    EXPECT_EQ(brush->bigThumbnailSize(), CGSizeMake(250, 50));
    EXPECT_EQ(brush->thumbnail().size(), QSize(50, 50));
    brush->thumbnail();
    // Two calls to thumbnail() and one render: the second call was served from the cache.
    EXPECT_EQ(brush->renders, 1);

    // Sizes are rounded before they are compared. 49.6 by 50.2 becomes 50 by 50, the size already
    // set, so the cache survives; 40.4 becomes 40, a real change, and the cache is dropped.
    brush->setThumbnailSize(CGSizeMake(49.6, 50.2));
    EXPECT_EQ(brush->thumbnailSize(), CGSizeMake(50, 50));
    EXPECT_TRUE(brush->hasCachedThumbnail());
    brush->setThumbnailSize(CGSizeMake(40.4, 50));
    EXPECT_EQ(brush->thumbnailSize(), CGSizeMake(40, 50));
    EXPECT_FALSE(brush->hasCachedThumbnail());
    EXPECT_EQ(brush->thumbnail().size(), QSize(40, 50));

    // A kind that renders nothing gives a null image.
    EXPECT_TRUE(KivPresetItem::init()->thumbnail().isNull());
}

TEST(KivPresetItem, AbstractKindAndDescription) {
    auto base = KivPresetItem::init();
    try {
        (void)base->type();
        FAIL() << "type of the base item must raise";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "type: in KivPresetItem");
    }
    EXPECT_EQ(base->description(), "KivPresetItem - Item");
    EXPECT_EQ(base->estimatedMemoryConsumption(), 1024u);
    const auto unit = base->properties()->propertyForKey("iosKeyboardUnit");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->title(), "ios Keyboard Unit");
    EXPECT_EQ(unit->maximumValue(), 7);
    // Not being saved is what leaves the "properties" map of a plain item empty in the dictionary
    // test.
    EXPECT_FALSE(unit->save());
}

TEST(KivPresetKeyNumberItem, ReadsWritesAndComparesByNumber) {
    auto px = KivPresetKeyNumberItem::itemClass().instantiateWithDictionary(
        {{"key", "px"}, {"name", "px"}, {"number", 0}});
    auto row = std::dynamic_pointer_cast<KivPresetKeyNumberItem>(px);
    ASSERT_TRUE(row);
    // A row's uniqId follows its number, so this call has no effect and both read 0 below.
    row->setUniqId(5);
    EXPECT_EQ(row->intValue(), 0);
    EXPECT_EQ(row->uniqId(), 0);
    EXPECT_EQ(row->dictionaryValue(), (QVariantMap{{"key", "px"}, {"name", "px"}, {"number", 0}}));
    EXPECT_EQ(row->description(), "KivPresetKeyNumberItem key:px name:px number:0");

    auto samePoints = KivPresetKeyNumberItem::initWithKey("pt", "Points", 0);
    auto other = KivPresetKeyNumberItem::initWithKey("in", "in", 1);
    // Key and name play no part: "px" and "pt" are equal because both have number 0. A row and a
    // plain item differ whichever side asks.
    EXPECT_TRUE(row->isEqual(*samePoints));
    EXPECT_FALSE(row->isEqual(*other));
    auto base = KivPresetItem::init();
    EXPECT_FALSE(row->isEqual(*base));
    EXPECT_FALSE(base->isEqual(*row));
    EXPECT_TRUE(base->isEqual(*base));

    // Made by key: an ordinary rename, so it is flagged and announced.
    Posted posted(KivPresetItem::DidChangeNotification);
    auto separator = KivPresetKeyNumberItem::initWithKey("Separator", "Separator", -1);
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_TRUE(separator->objectChangedFlag());
    EXPECT_EQ(posted.count(), 1);

    auto copy = std::dynamic_pointer_cast<KivPresetKeyNumberItem>(other->copyItem());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->key(), "in");
    EXPECT_TRUE(copy->isEqual(*other));
}

TEST(KivPresetItem, CleansNamesFromAdobeFiles) {
    // With the "$$$" prefix the text after the last "=" wins, so "A=B=Hard Round" gives "Hard
    // Round"; without "=" the last path component is taken. Zero characters are dropped, and a
    // name without the prefix keeps its "=". The zeros are appended as QChar(0) because a QString
    // made from a plain C string stops at the first one.
    const std::pair<QString, QString> cases[] = {
        {"$$$/Presets/Brushes/Soft=Soft Edge", "Soft Edge"},
        {"$$$/Presets/Brushes/A=B=Hard Round", "Hard Round"},
        {"$$$/Presets/Brushes/Chalk", "Chalk"},
        {QString("Round") + QChar(0), "Round"},
        {QString("$$$/P/Wet") + QChar(0) + "=Wet Edges", "Wet Edges"},
        {"Plain = name", "Plain = name"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(KivPresetItem::fixPhotoshopName(in), out) << in.toStdString();
}

}  // namespace
