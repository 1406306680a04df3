/*
 * Lets a test write a layer tree as text and check it by name against a live KivImage3 document.
 * SetUp creates the document and makes it the active one, build() parses the text and attaches the
 * layers to the root, and the other helpers find, select or list them and step through undo.
 * Lookups return the first layer with a matching name, so a tree needs distinct names.
 */
#pragma once

#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

namespace layertreefixtures {

inline QStringList namesOf(const KivImage3::MergerList& mergers) {
    QStringList names;
    for (const auto& merger : mergers) names << merger->name();
    return names;
}

// An undo or redo as the application runs it, the recorded selection restored.
inline void undoStepOf(const std::shared_ptr<KivImage3>& image) {
    // The three calls belong together: undo() alone would skip the selection handling on either
    // side of it.
    UndoManager& undo = *image->undoManager();
    startUndo(undo);
    undo.undo();
    finishToUndoOrRedoWithImage(undo, image);
}
inline void redoStepOf(const std::shared_ptr<KivImage3>& image) {
    UndoManager& undo = *image->undoManager();
    startRedo(undo);
    undo.redo();
    finishToUndoOrRedoWithImage(undo, image);
}

// A small document whose tree a test writes as text: "A" is a raster layer
// named A, "G{B,C}" a group G holding B and C (bottom first); groups nest.
class LayerTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetUndoDetailsState();
        image = KivImage3::initWithSize(CGSizeMake(64, 64));
        image->undoManager()->setGroupsByEvent(false);
        // Steps record the selection of the active document.
        KivActiveImage::setSource([this]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    }

    void undoStep() { undoStepOf(image); }
    void redoStep() { redoStepOf(image); }
    QString activeName() const { return image->activeLayer() ? image->activeLayer()->name() : QString(); }

    // The active image source captures this fixture, so it is reset before the document goes. The
    // queue is drained after the image is released and before the shared storage manager is reset,
    // so queued work still finds that manager.
    void TearDown() override {
        KivActiveImage::reset();
        resetUndoDetailsState();
        if (image) image->cleanup();
        image.reset();
        MainQueue::shared().drain();
        KivStorageManager::resetSharedInstance();
    }

    // Appends the described layers to the root, bottom first.
    void build(const QStringList& layers) {
        // Each string describes one layer: parsing stops at a top-level comma, so "A,B" attaches
        // just A. Siblings go in as separate strings.
        for (const QString& text : layers) {
            qsizetype at = 0;
            image->rootLayers()->attachMerger(parse(text, at), image->rootLayers()->numberOfMergers());
        }
    }

    std::shared_ptr<KivMerger> layer(const QString& name) const {
        for (const auto& merger : image->allMergers())
            if (merger->name() == name) return merger;
        return nullptr;
    }
    // Null when the name is missing or belongs to a group.
    std::shared_ptr<KivLayer3> raster(const QString& name) const {
        return std::dynamic_pointer_cast<KivLayer3>(layer(name));
    }
    // Exactly these layers selected.
    void selectOnly(const QStringList& names) {
        image->deselectLayers();
        // Every name must exist, as the lookup result is used unchecked.
        for (const QString& name : names) layer(name)->select();
    }
    std::shared_ptr<KivLayersGroup> group(const QString& name) const {
        return std::dynamic_pointer_cast<KivLayersGroup>(layer(name));
    }
    // The names of the group's children (the root's without a name), bottom first.
    QStringList children(const QString& groupName = QString()) const {
        // A null string means the root, while an empty non-null one looks for a group with an
        // empty name. An unknown group gives an empty list, just like a group without children.
        const std::shared_ptr<KivGroupMerger> parent =
            groupName.isNull() ? std::static_pointer_cast<KivGroupMerger>(image->rootLayers()) : group(groupName);
        return parent ? namesOf(parent->mergersArray()) : QStringList();
    }

    std::shared_ptr<KivImage3> image;

private:
    // The recursion shares the cursor `at`, left after the text consumed. For "G{B,C}" the group
    // starts its children at 2, B stops at the comma (3), C at the brace (5), and the group
    // returns with 6.
    std::shared_ptr<KivMerger> parse(const QString& text, qsizetype& at) {
        QString name;
        while (at < text.size() && text[at] != '{' && text[at] != ',' && text[at] != '}') name += text[at++];
        if (at >= text.size() || text[at] != '{') {
            auto made = KivLayer3::initWithImage(image);
            made->setNameQuiet(name);
            return made;
        }
        auto made = KivLayersGroup::initWithImage(image);
        made->setNameQuiet(name);
        ++at;  // '{'
        while (at < text.size() && text[at] != '}') {
            made->attachMerger(parse(text, at), made->numberOfMergers());
            if (at < text.size() && text[at] == ',') ++at;
        }
        ++at;  // '}'
        return made;
    }
};

}  // namespace layertreefixtures
