#pragma once

#include <cstdint>
#include <memory>

// The handle by which an undo record owns a pixel buffer: when it goes and it was
// made for the undo history, it cleans its buffer up (nothing when the buffer is
// already gone). A handle made without `undo` only names the buffer.
class KivIdentifier {
public:
    static std::shared_ptr<KivIdentifier> initWithIdentifier(int64_t identifier, bool undo);
    ~KivIdentifier();
    KivIdentifier(const KivIdentifier&) = delete;
    KivIdentifier& operator=(const KivIdentifier&) = delete;

    int64_t identifier() const { return identifier_; }
    bool undo() const { return undo_; }

private:
    KivIdentifier(int64_t identifier, bool undo) : identifier_(identifier), undo_(undo) {}

    int64_t identifier_;
    bool undo_;
};
