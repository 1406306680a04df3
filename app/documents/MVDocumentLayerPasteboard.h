#pragma once

#include <QString>
#include <QStringList>

// Copies the selected layers of one open document and pastes them into the
// active document, the same one or another. The system clipboard is never
// touched: the copy remembers the source document (by its runtime identifier,
// so only that open document object) and the layers' identifiers, and the
// layers are copied out of the source when pasting. Pasting is offered while
// the source is still open and still holds every copied layer. Main thread only.
class MVDocumentLayerPasteboard {
public:
    // "Copy Group" for one selected group, "Copy Layer" for one other layer,
    // "Copy Layers" otherwise (also with no selection or no document).
    QString copyMenuTitle() const;
    bool canCopySelectedLayers() const;
    // Forgets the earlier copy, then remembers the active document's selected layers.
    void copySelectedLayers();

    // The title decided when copying while pasting is possible, else "Paste Layers".
    QString pasteMenuTitle() const;
    bool canPasteLayers() const;
    // Pastes the remembered layers into the active image; the copy stays remembered.
    void pasteLayers();

    const QString& sourceDocumentRuntimeIdentifier() const { return sourceDocumentRuntimeIdentifier_; }
    const QStringList& sourceLayersIdentifiers() const { return sourceLayersIdentifiers_; }

private:
    QString sourceDocumentRuntimeIdentifier_;
    QStringList sourceLayersIdentifiers_;
    QString pasteMenuTitle_;
};
