#pragma once

#include "engine/document/KivProcessorMerger.h"

#include <QVariantMap>

// A stored layer of a type this program cannot make (an adjustment of a kind it
// does not have, or of a newer version): kept as it was read and written back
// with everything it held, its name, identifier and layer values brought up to
// date. In the tree it is an adjustment layer that passes the composite below
// through unchanged, so it neither alters the picture nor is dropped at the
// next save.
class KivUnknownLayer : public KivProcessorMerger {
public:
    // Null for an entry without a type name (nothing to keep it as).
    static std::shared_ptr<KivUnknownLayer> makeWithStoredDictionary(const QVariantMap& dictionary,
                                                                     const std::shared_ptr<KivMergerImage>& image);

    bool isAdjustmentType() const override { return true; }
    bool hasEffects() const override { return true; }
    void commonInit() override;
    void cleanup() override;
    void connectNodes() override;
    void disconnectNodes() override;
    NodePtr realContentNode() override { return node_; }
    QVariantMap dictionaryValue() override;
    MergerPtr copyWithImage(const std::shared_ptr<KivMergerImage>& image) const override;
    // The type name it was stored with.
    QString storedType() const;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivUnknownLayer>(); }

private:
    QVariantMap stored_;
    NodePtr node_;
};
