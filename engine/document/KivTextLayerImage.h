#pragma once

#include "platform/Error.h"

// What a text layer asks of its document beyond KivMergerImage: whether the
// document is typing (the layer then renders nothing while the editing view
// shows its text) and the document's error slot, where missing fonts are
// reported. A document without it never types and drops the report.
class KivTextLayerImage {
public:
    virtual ~KivTextLayerImage() = default;
    virtual bool isTyping() const = 0;
    virtual Error error() const = 0;
    virtual void setError(const Error& error) = 0;
};
