/*
 * Samples a colour under the pointer, shows it in a loupe cursor and the info bar, and hands it to
 * the tools once the gesture ends. Begin and move events go through updateSampleColorWithEvent,
 * which stores the colour, the location and the surrounding area, and then rebuilds the text and
 * the cursor from those fields. A plain hover takes a shorter path with only the colour and the
 * text. activate() clears the sampling state and starts observing the canvas transform, and
 * deactivate() ends that observation. The free functions at the top only paint and keep no state.
 */
#include "engine/tools/KivEyedropperTool.h"

#include "engine/tools/KivEvent.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"
#include "engine/tools/KivToolSettings.h"

#include "engine/document/KivCanvas.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "foundation/KivObserver.h"
#include "platform/MainQueue.h"
#include "platform/MainScreen.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
const QString kSample = QStringLiteral("sample");
const QString kZoomedEyedropperKey = QStringLiteral("MVSettingZoomedEyedropperKey");

// "sample" 1: the active layer alone.
constexpr int kSampleCurrentLayer = 1;

// The colour's own alpha is ignored in favour of the argument, so a half-transparent sample is
// still painted solid when 1 is passed.
QColor qColorOf(const Color& color, double alpha) {
    return QColor::fromRgbF(float(color.red()), float(color.green()), float(color.blue()), float(alpha));
}

QColor grey(double white, double alpha) { return QColor::fromRgbF(float(white), float(white), float(white), float(alpha)); }

// The area's colours as an n × n picture, every pixel opaque.
QImage opaqueAreaImage(const std::vector<Color>& area, int side) {
    // The area is read row by row, pixel (x, y) at index y * side + x. The caller must make sure
    // it holds at least side * side colours, since nothing is checked here.
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image.setPixelColor(x, y, qColorOf(area[std::size_t(y * side + x)], 1.0));
    return image;
}

// Paints from the outside in, each disc covering the middle of the one before: a dark disc whose
// outer point stays visible as a rim, the sampled colour, a light disc at inset 9, then the
// magnified pixels at inset 10. What remains of the colour is a band about 8 points wide.
void drawZoomedLoupe(QPainter& painter, const Color& color, const std::vector<Color>& area, int side) {
    const QRectF whole(0, 0, KivEyedropperTool::kCursorSide, KivEyedropperTool::kCursorSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey(0, 0.5));
    painter.drawEllipse(whole);
    const QRectF ring = whole.adjusted(1, 1, -1, -1);
    painter.setBrush(qColorOf(color, 1));
    painter.drawEllipse(ring);
    QPainterPath ringPath;
    ringPath.addEllipse(ring);
    painter.save();
    // The pen is 2 wide and centred on the ellipse; clipping to the same ellipse keeps just its
    // inner half, a highlight 1 point wide that does not spill over the dark rim.
    painter.setClipPath(ringPath);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(grey(1, 0.3), 2));
    painter.drawEllipse(ring);
    painter.restore();
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey(1, 0.3));
    painter.drawEllipse(whole.adjusted(9, 9, -9, -9));
    const QRectF inner = whole.adjusted(10, 10, -10, -10);
    QPainterPath innerPath;
    innerPath.addEllipse(inner);
    painter.save();
    painter.setClipPath(innerPath);
    // Without smoothing each document pixel stays a hard-edged square; with it the magnified
    // pixels would blur into each other.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(inner, opaqueAreaImage(area, side));
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(grey(0, 0.5), 2));
    painter.drawEllipse(inner);
    // A white and a black square around the centre pixel.
    const double width = inner.width();
    // The inset leaves a square slightly larger than one magnified pixel. With side 25 the inner
    // width is 106, so 53 - 2.12 = 50.88 rounds to 51, less 1 gives 50, and the white square is
    // 106 - 100 = 6 wide around a pixel of 4.24.
    double inset = std::round(width / 2 - width / 2 / side) - 1;
    if (MainScreen::scale() == 1) inset -= 0.5;
    const QRectF centre = inner.adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(grey(1, 1), 1));
    painter.drawRect(centre);
    painter.setPen(QPen(grey(0, 1), 1));
    painter.drawRect(centre.adjusted(1, 1, -1, -1));
}

void drawRingLoupe(QPainter& painter, const Color& color) {
    const QRectF ring = QRectF(0, 0, KivEyedropperTool::kCursorSide, KivEyedropperTool::kCursorSide)
                            .adjusted(8, 8, -8, -8);
    // Three strokes on the same ellipse, each narrower than the last, so each leaves 1 point of
    // the previous one visible on both sides. The ellipse is 126 - 16 = 110 across, and the
    // 16-point pen brings its outer edge exactly to the image's border.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(grey(0, 0.5), 16));
    painter.drawEllipse(ring);
    // Moves each component 60% of the way to white: 0.5 becomes 0.5 + 0.5 * 0.6 = 0.8.
    const Color lighter = Color::colorWithRed(color.red() + (1 - color.red()) * 0.6,
                                              color.green() + (1 - color.green()) * 0.6,
                                              color.blue() + (1 - color.blue()) * 0.6, 1);
    painter.setPen(QPen(qColorOf(lighter, 1), 14));
    painter.drawEllipse(ring);
    painter.setPen(QPen(qColorOf(color, 1), 12));
    painter.drawEllipse(ring);
    const double c = KivEyedropperTool::kCursorSide / 2.0;
    painter.setBrush(grey(1, 0.75));
    painter.setPen(QPen(grey(0, 0.5), 0.5));
    // Four bars form a cross with an open middle: each starts 4 points from the centre and ends at
    // 12, so the sampled point itself is not covered.
    for (const QRectF& bar : {QRectF(c - 12, c - 0.75, 8, 1.5), QRectF(c + 4, c - 0.75, 8, 1.5),
                              QRectF(c - 0.75, c - 12, 1.5, 8), QRectF(c - 0.75, c + 4, 1.5, 8)})
        painter.drawRect(bar);
}
}  // namespace

const QString KivEyedropperTool::AddPresetItemAction = QStringLiteral("addPresetItem");

const KivToolClass& KivEyedropperTool::itemClass() {
    // Built once, on the first call, and shared afterwards; the lambda is the factory that makes a
    // new tool of this class.
    static const KivToolClass c(
        QStringLiteral("KivEyedropperTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivEyedropperTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Eyedropper), QStringLiteral("eyedropper"));
    return c;
}

void KivEyedropperTool::buildProperties() {
    KivTool::buildProperties();
    // shared_from_this() needs the tool to be owned by a shared_ptr already, so this must not run
    // from the constructor.
    properties()->addAction(AddPresetItemAction, std::dynamic_pointer_cast<KivActionTarget>(shared_from_this()));
    KivAddToolOptions(*properties(), {{"sample", "Sample", KivToolOption::Choice, 1, 2, 2, 0, "sampleSourcesContainer"}});
}

void KivEyedropperTool::performAction(const QString& actionName) {
    if (actionName == AddPresetItemAction) addPresetItem();
}

// --- Activation ----------------------------------------------------------------------------------------

void KivEyedropperTool::activate() {
    sampledColor_.reset();
    // No real location is expected to equal this one, so the first event after activation is not
    // skipped as unmoved.
    sampledLocation_ = kNoLocation;
    bigCursor_ = false;
    dontResetCursorInEndEvent_ = false;
    canvasTransformObserver_ = KivObserver::observeNotification(KivCanvas::TransformDidChangeNotification, this,
                                                                &KivEyedropperTool::canvasTransformChanged);
    KivTool::activate();
}

void KivEyedropperTool::deactivate() {
    if (canvasTransformObserver_) {
        canvasTransformObserver_->cleanup();
        canvasTransformObserver_.reset();
    }
    KivTool::deactivate();
}

void KivEyedropperTool::canvasTransformChanged(const Notification&) {
    // A pan or a zoom ends the loupe.
    KivTool::updateCursor();
    KivRequestHideInfoBar();
}

// --- Gesture -------------------------------------------------------------------------------------------

void KivEyedropperTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    // Set before sampling and kept until the end event; while it is set, mouse moves also drive
    // the loupe.
    bigCursor_ = true;
    if (event) updateSampleColorWithEvent(*event);
    if (const auto document = KivToolDocument::active()) document->redrawCursor();
}

void KivEyedropperTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (event) updateSampleColorWithEvent(*event);
}

void KivEyedropperTool::endWithEvent(const std::shared_ptr<KivEvent>&) {
    // With the flag set, the loupe, bigCursor_ and the info bar outlive the gesture, but the
    // colour is still delivered below.
    if (!dontResetCursorInEndEvent_) {
        bigCursor_ = false;
        KivTool::updateCursor();
        KivRequestHideInfoBar();
    }
    // The colour reaches the tools on the next turn, never while the touch moves.
    if (const auto picked = sampledColor_) {
        // The colour is captured by value and the tool not at all, so the block still works if the
        // tool is gone by the time it runs.
        MainQueue::shared().async([colour = *picked] {
            const auto library = KivColorsPresetContainer::shared();
            // The colour library takes precedence. Only without it is the colour set directly, on
            // each tool that needs one, and each of those gets an item of its own.
            if (library) {
                (void)library->setColorInCurrentTool(KivColorPresetItem::initWithColor(colour));
                return;
            }
            const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
            if (!tools) return;
            for (const auto& tool : tools->tools())
                if (tool && tool->needsColor()) tool->setColor(KivColorPresetItem::initWithColor(colour));
        });
    }
    if (const auto document = KivToolDocument::active()) document->redrawCursor();
}

void KivEyedropperTool::mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!event) return;
    // While the loupe is up, a mouse move counts as a drag. Otherwise the hover leaves
    // sampledLocation_, the area and the cursor image alone.
    if (bigCursor_) {
        updateSampleColorWithEvent(*event);
        return;
    }
    sampleColorWithEvent(*event);
    updateInfo();
}

// --- Sampling ---------------------------------------------------------------------------------------------

CGPoint KivEyedropperTool::sampledLocationFromEvent(KivEvent& event) {
    // The offset is read again for each event and stored, because the two offset getters report
    // it. It must be applied to the event before offsetLocation() is read.
    iosCursorOffset_ = IOSEyedropperOffset();
    event.updateOffset(iosCursorOffset_);
    return event.offsetLocation();
}

void KivEyedropperTool::sampleColorWithEvent(KivEvent& event) { sampleColorAtLocation(sampledLocationFromEvent(event)); }

void KivEyedropperTool::sampleColorAtLocation(CGPoint location) {
    const auto document = KivToolDocument::active();
    // Without a document the last sampled colour stays in place.
    if (!document) return;
    const auto& own = properties();
    // A missing property set or a missing "sample" key falls back to sampling the whole document.
    const bool layerOnly = own && own->hasPropertyForKey(kSample) && own->integerForKey(kSample) == kSampleCurrentLayer;
    sampledColor_ = layerOnly ? document->sampleColorInActiveLayerAtPoint(location)
                              : document->sampleColorAtPoint(location);
}

int KivEyedropperTool::loupeSideForPointsPerPixel(float pointsPerPixel) {
    if (pointsPerPixel <= 4.1f) return 25;
    // Finds the number of pixels that fill about 100 points and makes it odd, so that one pixel
    // sits in the middle. At 10 points per pixel: (10 + 0.5 + 2) * 0.5 = 6.25, k is 6 and the side
    // 11. At 50 k is 2, and the lower bound gives 3.
    const int k = static_cast<int>((100.0f / pointsPerPixel + 0.5f + 2.0f) * 0.5f);
    return 2 * k < 5 ? 3 : 2 * k - 1;
}

void KivEyedropperTool::updateSampleColorWithEvent(KivEvent& event) {
    const CGPoint location = sampledLocationFromEvent(event);
    // Exact comparison: repeated events at one point do not read the area and rebuild the cursor
    // again.
    if (location.x == sampledLocation_.x && location.y == sampledLocation_.y) return;
    sampleColorAtLocation(location);
    const auto document = KivToolDocument::active();
    // Zoom is divided by the screen scale to get points: zoom 20 on a scale 2 screen is 10 points
    // per pixel, which makes the loupe 11 pixels across.
    const float pointsPerPixel = (document ? document->zoom() : 1.0f) / float(MainScreen::scale());
    const int side = loupeSideForPointsPerPixel(pointsPerPixel);
    sampledLocation_ = location;
    // Despite its name the vector is requested at side × side pixels, up to 25 × 25;
    // cursorImageWithColor works the side out from its size again.
    sampleArea13x13_ = document ? document->sampleAreaAtPoint(sampledLocation_, side) : std::vector<Color>();
    updateInfo();
    updateCursor();
}

void KivEyedropperTool::updateInfo() {
    if (!sampledColor_) return;
    const Color& c = *sampledColor_;
    // Rounds to the nearest byte value: 0.5 gives 127.5 and is shown as 128, next to 0.50 in the
    // brackets.
    const auto byte = [](double value) { return static_cast<long long>(std::lround(255.0 * value)); };
    KivRequestShowInfoBar(QStringLiteral("RGBA: %1, %2, %3, %4 (%5, %6, %7, %8)")
                              .arg(byte(c.red()))
                              .arg(byte(c.green()))
                              .arg(byte(c.blue()))
                              .arg(byte(c.alpha()))
                              .arg(c.red(), 0, 'f', 2)
                              .arg(c.green(), 0, 'f', 2)
                              .arg(c.blue(), 0, 'f', 2)
                              .arg(c.alpha(), 0, 'f', 2),
                          false);
}

void KivEyedropperTool::updateCursor() {
    const auto document = KivToolDocument::active();
    if (!document || !document->canvasView() || !sampledColor_) return;
    setIosCursorImage(cursorImageWithColor(sampledColor_, sampleArea13x13_));
}

QImage KivEyedropperTool::cursorImageWithColor(const std::optional<Color>& color, const std::vector<Color>& area) {
    if (!color || area.empty()) return QImage();
    // The area is taken as a square: 625 colours give 25. For a size that is not a square, such as
    // 10, the side is rounded down to 3 and the last colour goes unused.
    const int side = static_cast<int>(std::sqrt(double(area.size())));
    if (side < 1 || std::size_t(side * side) > area.size()) return QImage();
    QImage image(kCursorSide, kCursorSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so the corners outside the circle must be cleared
    // first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (KivToolSettings::boolForKey(kZoomedEyedropperKey))
        drawZoomedLoupe(painter, *color, area, side);
    else
        drawRingLoupe(painter, *color);
    painter.end();
    return image;
}

void KivEyedropperTool::addPresetItem() {
    // Uses the colour set on the tool, not sampledColor_, so a sample still waiting for its end
    // event is not what gets added. Without a colour or a current group nothing is added and no
    // message appears.
    const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(color());
    const auto library = KivPresetManager::sharedInstance()->colorsContainer();
    const auto group = library ? library->currentGroup() : nullptr;
    if (!colour || !group) return;
    (void)group->addItem(KivColorPresetItem::initWithColor(colour->color()));
    KivRequestShowInfoBar(QStringLiteral("Color Swatch Added"), true);
}
