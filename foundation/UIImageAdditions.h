#pragma once

#include "platform/AttributedString.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"
#include "platform/Color.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class QPainter;

// Helpers that make, derive and draw images. An image carries a scale, its
// device pixel ratio (pixels per point); its point size is its pixel size
// divided by the scale. The screen scale is MainScreen::scale(), read on each
// call. Every function returns a new image (a null image for "no image") and
// keeps nothing.
//
// A drawing context of S points at scale k is an image of ceil(S × k) pixels,
// premultiplied ARGB, transparent, whose painter draws in points.

// Loading and basic geometry.
// The image of the file at the URL's local path, with the file's orientation
// applied to its pixels; null when unreadable.
QImage initWithContentsOfURL(const QUrl& url);
CGSize sizeInPoints(const QImage& image);
CGSize sizeInPixels(const QImage& image);
// The image redrawn with high interpolation into a context of its point size at
// scale 1.
QImage reorientImage(const QImage& image);
// Draws the image into the rectangle with normal blending and the alpha; the
// flag chooses smooth (true) or nearest-pixel (false) sampling.
void drawInRect(const QImage& image, CGRect rect, double alpha, QPainter& context, bool interpolation);

// Images made from nothing or from other things.
// One pixel (1/scale points at the screen scale) of the colour.
QImage imageWithColor(const Color& color);
// A transparent image of that many pixels at the screen scale.
QImage emptyImageWithSize(CGSize pixelSize);
using CGBlock = std::function<void(QPainter& context, CGSize size)>;
// Makes a context of the size at the scale (the screen scale when omitted), calls
// the block once with it and returns its image.
QImage imageWithCGBlock(const CGBlock& block, CGSize size);
QImage imageWithCGBlock(const CGBlock& block, CGSize size, double scale);
// The text laid out at its natural size (lines break only where the text does),
// drawn at (left, top) on a clear area of (text width + left + right) ×
// (text height + top + bottom) points at the screen scale. Unattributed
// characters are black in the interface font (see docs/architecture.md), 17 points.
QImage imageWithAttributedString(const AttributedString& string, double marginT, double marginL,
                                 double marginB, double marginR);
// A colour dictionary: "width", "height" (pixels) and "data", width × height × 4
// fractions (red, green, blue, alpha per pixel, rows from the top) used as
// premultiplied bytes round(value × 255). Null for a missing dictionary, a
// non-positive size or fewer numbers than the size needs. Screen scale.
QImage imageWithColorDictionary(const QVariantMap* dictionary);
// Premultiplied RGBA bytes, rows of 4 × width bytes (width and height the whole
// parts of the size); null when the bytes are fewer than the size needs.
QImage imageWithRawRGBA8Data(const QByteArray& data, CGSize size);
// A checkerboard of two cells by two, each `size` points, first colour at the
// top left, at the screen scale.
QImage imageWithCheckersSize(float size, const Color& color1, const Color& color2);
// One pixel wide, two stripes of `size` points high: first colour on top.
QImage imageWithStripeSize(float size, const Color& color1, const Color& color2);
// The image decoded from Base64 text (characters outside the alphabet skipped).
QImage imageWithString(const QString& string);
// The image's PNG data as Base64 text in lines of 64 characters.
QString stringValue(const QImage& image);

// Images derived from an image.
// The colour wherever the image is opaque, with the image's coverage.
QImage imageWithTintColor(const QImage& image, const Color& color);
// The image at the given opacity.
QImage imageByApplyingAlpha(const QImage& image, double alpha);
// The image over a background of the colour, at the screen scale.
QImage imageByAddingBackgroundColor(const QImage& image, const Color& color);
// The image with an outline of the colour, `borderSize` points wide, around its
// non-transparent pixels; the result is larger by the border on every side and
// has straight alpha.
QImage imageWithBorderColor(const QImage& image, const Color& color, float borderSize);
// The image drawn with high interpolation into a context of the size at the
// image's scale (at scale 1 when that is not above 1).
QImage imageScaledToPixelSize(const QImage& image, CGSize size);
// The image scaled to fit the target size, keeping its proportions. Without
// upscaling, a target larger than the image in both directions gives the image
// itself.
QImage imageScaledToFitToSize(const QImage& image, CGSize size, bool allowUpscale, bool interpolation);
QImage imageScaledBy(const QImage& image, float factor);
