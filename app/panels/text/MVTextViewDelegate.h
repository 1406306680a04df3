#pragma once

#include "engine/tools/KivTextTool.h"
#include "platform/AttributedString.h"

class QTextEdit;

// What the text editing view tells whoever runs the editing of a text layer.
// The last three have empty defaults: a receiver that has no use for them
// leaves them out.
class MVTextViewDelegate {
public:
    virtual ~MVTextViewDelegate() = default;
    virtual void doneTapped() = 0;
    virtual void cancelTapped() = 0;
    // The user changed the text; the whole text as it now is.
    virtual void textDidChange(const AttributedString& text) = 0;
    // The editor's selection changed, in UTF-16 units.
    virtual void textSelectionDidChange(KivTextTool::Range range) { (void)range; }
    virtual void textViewDidBeginEditing(QTextEdit* editor) { (void)editor; }
    virtual void textViewDidEndEditing(QTextEdit* editor) { (void)editor; }
};
