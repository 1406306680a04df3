#pragma once

#include <memory>

// An object that makes copies of itself, standing in for the platform's copying
// protocol: a copy is a new object with the same content that changes
// independently of the original.
class Copying {
public:
    virtual ~Copying() = default;
    virtual std::shared_ptr<Copying> copy() const = 0;
};
