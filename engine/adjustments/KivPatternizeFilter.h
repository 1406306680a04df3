#pragma once

#include "engine/adjustments/KivFilterable.h"

#include "platform/CGRect.h"

class KivImage3;
class KivPatternizeOperation;
class KivStorage2;

// "Patternize...": tiles a rectangle of the layer over the layer (or its
// selected part) in rows. "Origin X/Y" and "Size Width/Height" place the
// source rectangle, starting at every opening from the layer's content (a
// 100 × 100 square at the image's centre when the content fills the image);
// "Spacing X/Y" (−50 % … 200 % of the tile) leave gaps or make tiles overlap,
// "Line Offset" (−50 % … 50 %) shifts each row further than the one above,
// and "Align" starts the rows at the selection's top-left corner (or the
// document's origin) rather than at the source rectangle. A side of 0 leaves
// the layer as it is. Only the spacings, the offset and the alignment are
// remembered between openings.
class KivPatternizeFilter : public KivFilterable {
public:
    static constexpr double kMaxSourceSize = 2000;
    static constexpr double kMinSpacing = -0.5;
    static constexpr double kMaxSpacing = 2;
    static constexpr double kMaxLineOffset = 0.5;

    KivPatternizeFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);
    ~KivPatternizeFilter() override;

    QString name() const override { return QStringLiteral("Patternize..."); }
    QString controllerName() const override { return QStringLiteral("MVPatternizeFilterController"); }
    int applyPopup() const override { return 0; }
    std::shared_ptr<KivOperation2> filterOperation() const override;
    void updateOperationsParameters() override;

    // The source rectangle an opening starts from.
    CGRect defaultSourceRect() const { return defaultSource_; }
    // The largest origins: the image's sides less one.
    double maxOriginX() const { return maxOriginX_; }
    double maxOriginY() const { return maxOriginY_; }

    bool topLeftAlign() const;
    void setTopLeftAlign(bool align);
    double sourceOriginX() const;
    void setSourceOriginX(double x);
    double sourceOriginY() const;
    void setSourceOriginY(double y);
    double sourceSizeWidth() const;
    void setSourceSizeWidth(double width);
    double sourceSizeHeight() const;
    void setSourceSizeHeight(double height);
    double spacingX() const;
    void setSpacingX(double spacing);
    double spacingY() const;
    void setSpacingY(double spacing);
    double lineOffset() const;
    void setLineOffset(double offset);
    // The source rectangle of the four values.
    CGRect sourceRect() const;

protected:
    void buildProperties() override;
    void propertiesBuilt() override;

private:
    std::weak_ptr<KivImage3> image_;
    std::shared_ptr<KivPatternizeOperation> operation_;
    // The layer's pixels under the source rectangle, copied while it stays.
    std::shared_ptr<KivStorage2> plainSource_;
    CGRect defaultSource_ = CGRectZero;
    double maxOriginX_ = 0, maxOriginY_ = 0;
};
