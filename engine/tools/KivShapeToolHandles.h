#pragma once

#include "engine/document/KivSelectionTools.h"

// The selection commands' way to the editing handles of the active rectangle or
// ellipse selection tool: the undo steps read and give back their places, and
// deselecting drops them. Without an active shape selection tool there are none.
class KivShapeToolHandles : public KivSelectionTools {
public:
    QVariantMap editingHelpersDictionary() override;
    QVariantMap oldEditingHelpersDictionary() override;
    void setEditingHelpersWihDictionary(const QVariantMap& dictionary) override;
    void removeEditingHelpersIfExist() override;
};
