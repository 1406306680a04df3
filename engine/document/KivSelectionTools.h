#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

// What the selection and transform commands ask of the tools: the editing
// handles of the rectangle and ellipse selection tools, which undo restores with
// the mask, and the free transform tool that transforms the selection or the
// selected layers. The tools install it with setShared(); without it there are
// no handles and no transform tool.
class KivSelectionTools {
public:
    virtual ~KivSelectionTools() = default;

    // The installed tools; none after setShared(nullptr).
    static std::shared_ptr<KivSelectionTools> shared();
    static void setShared(std::shared_ptr<KivSelectionTools> tools);

    // The active shape selection tool's handles, now and before its last change;
    // empty when the active tool is not one.
    virtual QVariantMap editingHelpersDictionary() { return {}; }
    virtual QVariantMap oldEditingHelpersDictionary() { return {}; }
    // Gives the handles back to the active shape selection tool, when it is one.
    virtual void setEditingHelpersWihDictionary(const QVariantMap& dictionary) { (void)dictionary; }
    // Asks the active tool to drop its editing handles, when it has any.
    virtual void removeEditingHelpersIfExist() {}

    // Makes the free transform tool (type 12) work on the selection only and
    // activates it; false when it could not be activated.
    virtual bool activateFreeTransformOnSelection(bool perspectiveAllowed) {
        (void)perspectiveAllowed;
        return false;
    }
    // Makes the free transform tool work on the selected layers and activates
    // it; false when it could not be activated.
    virtual bool activateFreeTransformOnLayers(bool perspectiveAllowed) {
        (void)perspectiveAllowed;
        return false;
    }
    // Whether the active tool is the free transform tool.
    virtual bool isFreeTransformToolActive() { return false; }
    // The free transform tool's interpolation, read and set without notifications.
    virtual int64_t freeTransformInterpolation() { return 1; }
    virtual void setFreeTransformInterpolationQuiet(int64_t interpolation) { (void)interpolation; }
    // Commits the transform edit running on the selected layers as one step with the title.
    virtual void applyTransformingWithUndoTitle(const QString& title) { (void)title; }
    // Turns (radians, about the pivot) or mirrors the free transform tool's handles.
    virtual void rotate(double radians) { (void)radians; }
    virtual void flipHorizontal() {}
    virtual void flipVertical() {}
    virtual void setActiveToolToPrevious() {}
};
