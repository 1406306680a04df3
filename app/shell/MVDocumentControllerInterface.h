#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class MVDocumentInterface;

// What the application shell asks of the document controller, which holds the
// open documents and the active one. The controller derives from it and
// installs itself as the shared one; until then there is none and the shell
// acts as with no documents.
class MVDocumentControllerInterface {
public:
    using DocumentCompletion = std::function<void(std::shared_ptr<MVDocumentInterface>)>;

    // Keys of a new-document preset.
    static const QString PresetWidthKey;       // "MVDocumentPresetWidth"
    static const QString PresetHeightKey;      // "MVDocumentPresetHeight"
    static const QString PresetResolutionKey;  // "MVDocumentPresetResolution"

    virtual ~MVDocumentControllerInterface() = default;

    static std::shared_ptr<MVDocumentControllerInterface> shared();
    // Installs the controller (null removes it); the program once, tests at will.
    static void setShared(std::shared_ptr<MVDocumentControllerInterface> controller);

    virtual std::shared_ptr<MVDocumentInterface> activeDocument() const = 0;
    virtual std::vector<std::shared_ptr<MVDocumentInterface>> documents() const = 0;
    // Autosaves every open document, one after the other, then completes.
    virtual void autosaveAllDocuments(std::function<void()> completion) = 0;
    // Makes, saves and activates a new document from a new-document preset
    // ("MVDocumentPresetWidth", "MVDocumentPresetHeight", "MVDocumentPresetResolution");
    // the completion gets it, or null.
    virtual void openUntitledDocument(const QVariantMap& preset, DocumentCompletion completion) = 0;
};
