#pragma once

#include "engine/brush/KivGradientItem.h"

// Black to white, the gradient the gradient fill tool paints while neither its
// gradient object nor an installed default gradient is one the drawable can
// draw (until the gradient library provides them).
class KivBlackToWhiteGradient : public KivGradientItem {
public:
    ~KivBlackToWhiteGradient() override;
    std::shared_ptr<KivStorage2> storage() override;
    bool isEqualToGradientItem(const KivGradientItem& other) const override {
        return dynamic_cast<const KivBlackToWhiteGradient*>(&other) != nullptr;
    }
    std::shared_ptr<KivGradientItem> copyGradientItem() const override {
        return std::make_shared<KivBlackToWhiteGradient>();
    }

private:
    std::shared_ptr<KivStorage2> strip_;
};
