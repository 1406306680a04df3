/*
 * Lets layer code run against a light document that holds real undo and property objects but only
 * counts graph and canvas requests. FakeImage answers selection queries from a list the test fills
 * and applies a property change to several layers as one undo step. The probe layers expose their
 * nodes, rectangles and calls as public fields for tests to set or read. Each overrides
 * instantiate to return its own type, so an object made through that hook keeps the probing
 * behaviour.
 */
#pragma once

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivMerger.h"
#include "engine/document/KivProcessorMerger.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <memory>
#include <vector>

namespace documentfixtures {

// A document that records what its nodes ask of it.
class FakeImage : public KivMergerImage {
public:
    // With grouping by event off, the undo groups are those opened explicitly, as
    // multiSetLayerProperty does.
    explicit FakeImage(CGSize size = CGSizeMake(1000, 600)) : size_(size) { undoManager_->setGroupsByEvent(false); }

    std::shared_ptr<UndoManager> undoManager() const override { return undoManager_; }
    std::shared_ptr<KivProperties> properties() const override { return properties_; }
    QJsonObject undoDetails() const override { return {}; }
    CGSize size() const override { return size_; }
    std::shared_ptr<KivNode3> displayNode() const override { return displayNode_; }
    void invalidateGraph() override { ++graphInvalidations; }
    void updateActiveLayer() override { ++activeLayerUpdates; }
    // Selection is read from the public layers list, so a selected layer missing from it is not
    // reported. Passing null excludes nothing.
    std::vector<std::shared_ptr<KivMerger>> selectedLayersExcludingLayer(const KivMerger* layer) const override {
        std::vector<std::shared_ptr<KivMerger>> selected;
        for (const auto& merger : layers)
            if (merger.get() != layer && merger->isSelected()) selected.push_back(merger);
        return selected;
    }
    void multiSetLayerProperty(const QString& key, float value,
                               const std::vector<std::shared_ptr<KivMerger>>& targets) override {
        // Raised before the first write, so that code reacting to a property change can ask
        // multiLayerChangeProperty and see that it belongs to a change of several layers.
        multiChange_ = true;
        undoManager_->beginUndoGrouping();
        for (const auto& merger : targets) {
            // A target without the key is passed over and gets no undo record.
            if (!merger->properties()->hasPropertyForKey(key)) continue;
            // The old value must be read before the write below. If two layers hold 0.3 and 0.7
            // and both are set to 1, undoing the group brings back 0.3 and 0.7.
            const float old = merger->properties()->floatForKey(key);
            // The record shares ownership of the layer, which keeps it alive for a later undo, but
            // holds this image by bare pointer, so the image must still exist when the undo runs.
            undoManager_->registerUndo([this, merger, key, old] {
                // By the time of an undo the flag has been lowered again, so each record raises it
                // around its own write.
                multiChange_ = true;
                merger->properties()->setFloat(old, key);
                multiChange_ = false;
            });
            merger->properties()->setFloat(value, key);
        }
        undoManager_->endUndoGrouping();
        multiChange_ = false;
    }
    bool multiLayerChangeProperty() const override { return multiChange_; }
    void refreshCanvas() override { ++refreshes; }
    void updateGraphIfNecessary() override {}

    // Until a test calls this, displayNode returns null.
    void setDisplayNode(std::shared_ptr<KivNode3> node) { displayNode_ = std::move(node); }

    int graphInvalidations = 0;
    int activeLayerUpdates = 0;
    int refreshes = 0;
    // The layers whose selection the fake reports.
    std::vector<std::shared_ptr<KivMerger>> layers;

private:
    CGSize size_;
    std::shared_ptr<UndoManager> undoManager_ = std::make_shared<UndoManager>();
    std::shared_ptr<KivProperties> properties_ = KivProperties::properties();
    std::shared_ptr<KivNode3> displayNode_;
    bool multiChange_ = false;
};

// A raster layer whose content is a node the test provides (a plain node by
// default); it counts its connections.
class ProbeLayer : public KivLayer3 {
public:
    static std::shared_ptr<ProbeLayer> make(const std::shared_ptr<KivMergerImage>& image) {
        auto layer = makeWithImage<ProbeLayer>(image);
        // The node is created after makeWithImage returns, so content is null during that call. A
        // layer from instantiate also starts with null content, which is why the destructor checks
        // it.
        layer->content = KivNode3::createNode();
        layer->content->setName(QStringLiteral("Probe Content"));
        return layer;
    }
    ~ProbeLayer() override {
        if (content) content->cleanup();
    }
    NodePtr contentNode() override { return content; }
    NodePtr realContentNode() override { return content; }
    void connectNodes() override {
        // Asked before the base call, which may change the answer. A repeated call on a connected
        // layer leaves the count as it is.
        if (!nodesConnected()) ++connections;
        KivLayer3::connectNodes();
    }

    NodePtr content;
    int connections = 0;

protected:
    MergerPtr instantiate() const override { return std::make_shared<ProbeLayer>(); }
};

// A content layer with a rectangle that records how it is resized.
class ProbeContent : public KivContentMerger {
public:
    bool hasEffects() const override { return true; }
    bool canBeTrimmed() const override { return false; }
    CGRect rectInDocumentSpace() const override { return rect; }
    void resizeTo(CGSize size, int interpolation, float resolution) override {
        // Keeps the size as requested, before the base acts on it; it stays zero by zero if no
        // resize comes.
        resizedTo = size;
        KivContentMerger::resizeTo(size, interpolation, resolution);
    }

    CGRect rect{};
    CGSize resizedTo{};

protected:
    MergerPtr instantiate() const override { return std::make_shared<ProbeContent>(); }
};

// An adjustment layer kind with a processing node of its own.
class TestAdjustment : public KivProcessorMerger {
public:
    ~TestAdjustment() override { node->cleanup(); }
    bool hasEffects() const override { return true; }
    bool isAdjustmentType() const override { return true; }
    NodePtr realContentNode() override { return node; }
    // Made together with the object and cleaned up in the destructor without a check, so a test
    // may swap it for another node but not for null.
    NodePtr node = KivNode3::createNode();

protected:
    MergerPtr instantiate() const override { return std::make_shared<TestAdjustment>(); }
};

}  // namespace documentfixtures
