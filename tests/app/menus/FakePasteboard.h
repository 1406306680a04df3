#pragma once

#include "engine/document/KivPasteboard.h"

#include <gtest/gtest.h>

namespace menufixtures {

// The desktop clipboard as the tests see it: the first representation of the
// last item, how many it had, and the number of times something was put there.
class FakePasteboard : public KivPasteboard {
public:
    QStringList types() const override { return item.isEmpty() ? QStringList() : QStringList{type}; }
    QByteArray dataForType(const QString& wanted) const override { return wanted == type ? item : QByteArray(); }
    bool hasStrings() const override { return false; }
    void setItem(const std::vector<Representation>& representations) override {
        ++writes;
        count = representations.size();
        ASSERT_FALSE(representations.empty());
        type = representations.front().first;
        item = representations.front().second;
    }
    QString type;
    QByteArray item;
    std::size_t count = 0;
    int writes = 0;
};

}  // namespace menufixtures
