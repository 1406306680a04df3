#pragma once

#include "platform/CGRect.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

class KivPaintStroke;

// What a run of dabs came to, dab by dab, in a form tests and benchmarks print
// and compare: the rectangle, final angle, flow, maximum flow, colour and the
// scale of the tip level each dab draws with. Dabs are prepared for output as
// they are recorded.
class KivDabTrace {
public:
    struct Entry {
        CGRect rect;
        float angle = 0;
        float flow = 0;
        float maxFlow = 0;
        std::array<double, 3> color{};
        float tipLevel = 0;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    void record(KivPaintStroke& dab);
    void record(const std::vector<std::shared_ptr<KivPaintStroke>>& dabs);
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t count() const { return entries_.size(); }
    void clear() { entries_.clear(); }
    // One line per dab: "x y width height angle flow maxFlow r g b level".
    QString text() const;

    friend bool operator==(const KivDabTrace&, const KivDabTrace&) = default;

private:
    std::vector<Entry> entries_;
};
