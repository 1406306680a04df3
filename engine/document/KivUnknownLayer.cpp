/*
 * Carries a layer entry through load, copy and save by holding its whole stored dictionary beside
 * a passthrough node. makeWithStoredDictionary fills the dictionary, copyWithImage hands it on,
 * and dictionaryValue lays the layer's current values over it. The node is made in commonInit and
 * dropped in cleanup, after which connecting does nothing.
 */
#include "engine/document/KivUnknownLayer.h"

#include "engine/graph/KivNode3.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/properties/KivProperties.h"

namespace {
const QString kType = QStringLiteral("type");
const QString kProperties = QStringLiteral("properties");
}  // namespace

std::shared_ptr<KivUnknownLayer> KivUnknownLayer::makeWithStoredDictionary(
    const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) {
    // A missing type key reads as an empty string too, so both cases return null before a layer is
    // made.
    if (dictionary.value(kType).toString().isEmpty()) return nullptr;
    auto layer = KivMerger::makeWithDictionary<KivUnknownLayer>(dictionary, image);
    layer->stored_ = dictionary;
    return layer;
}

void KivUnknownLayer::commonInit() {
    KivProcessorMerger::commonInit();
    node_ = KivNode3::createNode();
    node_->setOperation(KivPassthroughOperation::createOperation());
    node_->setName(QStringLiteral("Unknown Layer Node"));
}

void KivUnknownLayer::cleanup() {
    if (node_) {
        node_->cleanup();
        node_.reset();
    }
    KivProcessorMerger::cleanup();
}

void KivUnknownLayer::connectNodes() {
    if (nodesConnected() || !node_) return;
    // With nothing below, the node stays without an input, yet the base class still connects.
    if (const auto below = mergeInputNode1()) below->connectToParentNode(node_);
    KivProcessorMerger::connectNodes();
}

void KivUnknownLayer::disconnectNodes() {
    if (node_) node_->disconnect();
    KivProcessorMerger::disconnectNodes();
}

QVariantMap KivUnknownLayer::dictionaryValue() {
    QVariantMap dictionary = stored_;
    dictionary.insert(QStringLiteral("identifier"), identifier());
    // An unnamed layer leaves whatever name was stored in place.
    if (hasName()) dictionary.insert(QStringLiteral("name"), name());
    // The layer values it was edited with over the values it held, unknown ones kept.
    QVariantMap values = stored_.value(kProperties).toMap();
    if (properties()) {
        const QVariantMap now = properties()->dictionaryValue();
        // Stored {a: 1, b: 2} with current {a: 3} saves {a: 3, b: 2}.
        for (auto it = now.begin(); it != now.end(); ++it) values.insert(it.key(), it.value());
    }
    dictionary.insert(kProperties, values);
    return dictionary;
}

KivMerger::MergerPtr KivUnknownLayer::copyWithImage(const std::shared_ptr<KivMergerImage>& image) const {
    const MergerPtr copy = KivProcessorMerger::copyWithImage(image);
    // Without this the copy would save with no type and lose the values this program does not
    // know.
    std::static_pointer_cast<KivUnknownLayer>(copy)->stored_ = stored_;
    return copy;
}

QString KivUnknownLayer::storedType() const { return stored_.value(kType).toString(); }
