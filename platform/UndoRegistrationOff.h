#pragma once

#include "platform/UndoManager.h"

// Undo registration switched off for the life of the scope; a null manager is
// allowed and leaves nothing to switch.
class UndoRegistrationOff {
public:
    explicit UndoRegistrationOff(UndoManager* undo) : undo_(undo) {
        if (undo_) undo_->disableUndoRegistration();
    }
    ~UndoRegistrationOff() {
        if (undo_) undo_->enableUndoRegistration();
    }
    UndoRegistrationOff(const UndoRegistrationOff&) = delete;
    UndoRegistrationOff& operator=(const UndoRegistrationOff&) = delete;

private:
    UndoManager* undo_;
};
