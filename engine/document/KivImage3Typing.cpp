// KivImage3: the typing edit of the active text layer and adding text layers.

#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivTextLayer.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/AttributedString.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

const QString KivImage3::TextToolEndEditingRequestNotification = QStringLiteral("KivTextToolEndEditingRequest");

namespace {
// The longest layer name made from a text, in UTF-16 units.
constexpr qsizetype kMaximumTextLayerName = 20;

std::shared_ptr<KivTextLayer> textLayer(const std::shared_ptr<KivMerger>& merger) {
    return std::dynamic_pointer_cast<KivTextLayer>(merger);
}
}  // namespace

QString KivImage3::layerNameFromString(const AttributedString& string) {
    QString name = string.string;
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (name.size() <= kMaximumTextLayerName) return name;
    qsizetype cut = kMaximumTextLayerName;
    // A character of two units at the cut is dropped whole.
    if (name.at(cut - 1).isHighSurrogate()) --cut;
    return name.left(cut);
}

std::shared_ptr<KivTextLayer> KivImage3::addTextLayerWithString(const AttributedString& string, CGPoint origin) {
    auto layer = KivTextLayer::makeWithString(shared_from_this(), string, origin);
    if (!layer) return nullptr;
    layer->setName(layerNameFromString(layer->string()));
    addMerger(layer, QStringLiteral("Add Text Layer"));
    return layer;
}

std::shared_ptr<KivTextLayer> KivImage3::addTextLayerAndStartTypingWithString(const AttributedString& string,
                                                                              CGPoint origin) {
    auto layer = addTextLayerWithString(string, origin);
    if (!layer) return nullptr;
    if (activeLayer_ != layer) activateMerger(layer);
    startTyping();
    return layer;
}

void KivImage3::startTyping() {
    editState_.typing = true;
    if (const auto layer = textLayer(textTypeActiveLayer())) layer->updateTyping();
}

void KivImage3::startTypingAtLocation(CGPoint location) {
    (void)location;
    startTyping();
}

void KivImage3::applyTypingWithUndoTitle(const QString& title) {
    const auto layer = textLayer(textTypeActiveLayer());
    if (!layer || !undoManager_) return;
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    layer->applyTyping();
    layer->renameTo(layerNameFromString(layer->string()));
    // Named while the group is open: a blank text leaves it empty, and an
    // empty group must not rename the step before it.
    finalizeUndoWithTitle(*undoManager_, title, shared_from_this(), std::nullopt);
    undoManager_->endUndoGrouping();
}

void KivImage3::endTyping() {
    editState_.typing = false;
    if (const auto layer = textLayer(textTypeActiveLayer())) {
        layer->updateTransformFromTypingOffset();
        layer->updateTyping();
    }
    NotificationCenter::defaultCenter()->postNotificationName(TextToolEndEditingRequestNotification);
}
