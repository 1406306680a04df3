#pragma once

#include "engine/document/KivProcessorMerger.h"

class KivRootLayers;

// The end of a document's compositing graph: its merge node takes the
// composite of the root's topmost connected layer into the four-level display
// buffer the canvas draws. Named "Display".
class KivDisplay : public KivProcessorMerger {
public:
    static std::shared_ptr<KivDisplay> initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                                     const std::shared_ptr<KivRootLayers>& rootLayers);
    void cleanup() override;

    bool hasEffects() const override { return false; }
    bool hasMergeNode() const override { return true; }
    QString description() const override;
    void updateOperationsParameters() override;
    // The root's topmost connected non-masking child's merge node; none when no
    // layer is connected (the display then clears).
    NodePtr mergeInputNode1() override;
    // Passes the input on, or clears without one.
    KivOperationClassRef mergeNodeOperation() override;
    NodePtr mergeInputNode2() override { return nullptr; }
    NodePtr realContentNode() override { return nullptr; }

    std::shared_ptr<KivMipmapBuffer> mipmapBuffer() const { return displayBuffer_; }
    CGRect rectInDocumentSpace() const;
    CGSize size() const { return rectInDocumentSpace().size; }
    // A new display buffer of the rectangle; nothing when it is the present one.
    void setRectInDocumentSpace(CGRect rect);

    void resizeTo(CGSize size, int interpolation, float resolution) override;
    void resizeTo(CGSize size, int interpolation);
    void transform(const KivPerspectiveTransform& transform, int interpolation) override;
    void offsetBy(CGPoint offset) override;
    void cropToRect(CGRect rect) override;
    void undoResizeTo(CGSize size);
    // Records the present size for undo.
    void addFullUndo() override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivDisplay>(); }

private:
    float documentResolution() const;
    // The root's topmost connected non-masking child, if any.
    MergerPtr topLayer() const;

    std::weak_ptr<KivRootLayers> rootLayers_;
    std::shared_ptr<KivMipmapBuffer> displayBuffer_;
};
