#pragma once

#include <QVariantList>

#include <optional>

// What reads the gradients of a GRD file, or of one body format of it.
class OVGradientParsingProtocol {
public:
    virtual ~OVGradientParsingProtocol() = default;
    // One dictionary per gradient, in file order; nothing when the file is
    // not one that can be read. Parses on the first call.
    virtual std::optional<QVariantList> gradients() = 0;
};
