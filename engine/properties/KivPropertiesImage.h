#pragma once

#include <QJsonObject>

#include <memory>
#include <optional>

class KivProperties;
class UndoManager;

// The document as a property set sees it: the undo manager its edits are
// recorded on, its own properties (where the resolution is kept), and the
// layer-selection details stored with every undo step.
class KivPropertiesImage {
public:
    virtual ~KivPropertiesImage() = default;

    virtual std::shared_ptr<UndoManager> undoManager() const = 0;
    virtual std::shared_ptr<KivProperties> properties() const = 0;
    // {"selected": [...], "expanded": [...]} of the layer tree.
    virtual QJsonObject undoDetails() const = 0;
    // Selects exactly the layers and expands exactly the groups the details
    // name (none without details). A document without layers has nothing to do.
    virtual void updateFromUndoDetails(const std::optional<QJsonObject>& details) { (void)details; }
};
