#pragma once

#include "engine/adjustments/KivClearFilter.h"

// "Cut": the clearing half of Edit > Cut (the copy is taken before it).
class KivCutFilter : public KivClearFilter {
public:
    using KivClearFilter::KivClearFilter;
    QString name() const override { return QStringLiteral("Cut"); }
};
