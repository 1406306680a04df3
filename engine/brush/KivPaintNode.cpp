/*
 * Builds the curve nodes of a stroke, either collapsed onto one point or from three given points,
 * and formats them as text.
 */
#include "engine/brush/KivPaintNode.h"

std::shared_ptr<KivPaintNode> KivPaintNode::bezierNodeWithAnchorPoint(const KivPrPoint& point) {
    auto node = std::make_shared<KivPaintNode>();
    // With all points equal the curve has no length, and the predicted anchor is valid from the
    // start.
    node->inPoint_ = node->anchorPoint_ = node->predictedAnchorPoint_ = node->outPoint_ = point;
    return node;
}

std::shared_ptr<KivPaintNode> KivPaintNode::bezierNodeWithInPoint(const KivPrPoint& inPoint,
                                                                  const KivPrPoint& anchorPoint,
                                                                  const KivPrPoint& outPoint) {
    auto node = std::make_shared<KivPaintNode>();
    node->inPoint_ = inPoint;
    node->anchorPoint_ = anchorPoint;
    node->outPoint_ = outPoint;
    return node;
}

QString KivPaintNode::description() const {
    // Shows positions only; pressure, the other sample values and the predicted anchor are left
    // out.
    return QStringLiteral("KivPaintNode") +
           QString::asprintf(" in: %f,%f", inPoint_.x, inPoint_.y) +
           QString::asprintf(" anchor: %f,%f", anchorPoint_.x, anchorPoint_.y) +
           QString::asprintf(" out: %f,%f", outPoint_.x, outPoint_.y);
}
