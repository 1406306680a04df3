#pragma once

#include "engine/adjustments/KivFilterable.h"

class KivOperation2;

// "Clear": empties the selected pixels (partly at soft edges; the whole layer
// without a selection), also on a layer whose transparency is locked. Never
// the last filter.
class KivClearFilter : public KivFilterable {
public:
    KivClearFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);

    QString name() const override { return QStringLiteral("Clear"); }
    std::shared_ptr<KivOperation2> filterOperation() const override { return operation_; }
    bool ignoreLockedAlpha() const override { return true; }
    bool useAsLastFilter() const override { return false; }

private:
    std::shared_ptr<KivOperation2> operation_;
};
