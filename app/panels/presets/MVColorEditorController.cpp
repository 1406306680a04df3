/*
 * Turns slider drags, hex text and bar presses into channel writes on one shared colour, and
 * brings its own widgets up to date from that colour's change reports. The slider mode decides
 * which channel the strip edits and which two the square edits; the value, picture and write
 * switches repeat this assignment and have to agree. The view mode is read from the settings
 * whenever it is needed, so the delegate must store a new mode before sections are reloaded or
 * pictures drawn. Drag flags keep reports from moving the area sliders under the pointer.
 */
#include "app/panels/presets/MVColorEditorController.h"

#include "app/controls/MVAreaSlider.h"
#include "app/controls/MVCustomTableViewCell.h"
#include "app/controls/MVSegmentedButtonBar.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderNumerTableViewCell.h"
#include "app/controls/MVTextField.h"
#include "app/panels/presets/MVColorEditorControllerDelegate.h"
#include "app/panels/presets/MVPresetEditorBar.h"
#include "app/shell/MVSettings.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivColorSpaceConversions.h"
#include "platform/NotificationCenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

// A segment bar that hands every pick to a function.
class ActionSegments : public MVSegmentedButtonBar {
public:
    ActionSegments(const QStringList& titles, std::function<void(int)> action, QWidget* parent)
        : MVSegmentedButtonBar(parent), action_(std::move(action)) {
        for (const QString& title : titles) insertSegmentWithTitle(title, numberOfSegments());
    }

protected:
    void valueChanged() override {
        if (action_) action_(selectedSegmentIndex());
    }

private:
    std::function<void(int)> action_;
};

// Ties a property key of the colour to the label of its row. An index into kComponents is also an
// index into valueCells_, so a reordered table must keep the 3, 3, 3, 4 grouping of
// buildValueSections.
struct Component {
    const char* key;
    const char* title;
};
// In the order of the value rows: RGB, HSV, L*a*b*, CMYK.
constexpr Component kComponents[13] = {{"red", "R"},    {"green", "G"},   {"blue", "B"},   {"hue", "H"},
                                       {"saturation", "S"}, {"value", "V"}, {"labL", "L"},   {"labA", "a"},
                                       {"labB", "b"},   {"cyan", "C"},    {"magenta", "M"}, {"yellow", "Y"},
                                       {"black", "K"}};

// A 0..1 channel as a 0..255 integer, halves away from zero.
int byte(float channel) { return static_cast<int>(std::lround(channel * 255.0f)); }

// Clamping comes before scaling, because qRgb keeps just eight bits of a level: 1.02 gives 255
// here, where 260 would wrap round to 4. A channel of 0.5 gives 127.5, rounded to 128.
QRgb rgb(double red, double green, double blue) {
    const auto level = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return qRgb(level(red), level(green), level(blue));
}

QRgb hsv(double hue, double saturation, double value) {
    double red = 0, green = 0, blue = 0;
    KivHSVToRGB(hue, saturation, value, &red, &green, &blue);
    return rgb(red, green, blue);
}

}  // namespace

// The title is set before buildNavigationBar reads it, and the slider section is built before the
// value sections because hiddenSections refers to them by number. No colour is bound yet, so the
// first updateCells reads the channels as 0.
MVColorEditorController::MVColorEditorController(QWidget* parent) : MVTableViewController(parent) {
    setObjectName(QStringLiteral("MVColorEditorController"));
    navTitleFromStoryboard_ = QStringLiteral("Color");
    buildNavigationBar();
    buildSliderSection();
    buildValueSections();
    squareSlider_->setBackgroundMargin(20);
    squareSlider_->setDelegate(this);
    rectSlider_->setBackgroundMargin(20);
    rectSlider_->setDirections(MVAreaSlider::VerticalOnly);
    rectSlider_->setDelegate(this);
    // QLineEdit emits editingFinished on Return and on loss of focus, so typed text is applied
    // whichever way the user leaves the field.
    connect(hexTextField_, &QLineEdit::editingFinished, this, [this] { updateFromHexField(); });
    connect(hexTextField_, &QLineEdit::returnPressed, this, [this] { hexTextField_->clearFocus(); });
    reloadData();
    setDefaultSlidersMode();
    updateCells();
    // No particular item is named here, so setColor can swap the colour without registering again;
    // presetItemChanged compares the reported item with color_.
    NotificationCenter::defaultCenter()->addObserver(
        this, KivPresetItem::DidChangeNotification, nullptr,
        [this](const Notification& notification) { presetItemChanged(notification); });
}

// The registered handler captures this, so the registration has to end with the object.
MVColorEditorController::~MVColorEditorController() { NotificationCenter::defaultCenter()->removeObserver(this); }

void MVColorEditorController::buildNavigationBar() {
    navigationBar_ = new MVPresetEditorBar(
        navTitleFromStoryboard_, {QStringLiteral("Swatches"), QStringLiteral("Values"), QStringLiteral("Editor")},
        QStringLiteral("colors"), QStringLiteral("color"),
        {[this] { cancelAction(); }, [this](int index) { modeAction(index); },
         [this](QWidget* anchor) { importExportAction(anchor); }, [this](QWidget* anchor) { addAction(anchor); }},
        this);
    navigationBar_->setObjectName(QStringLiteral("colorEditorBar"));
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) box->insertWidget(0, navigationBar_);
    updateNavBarButtons();
}

// Has to be the first section added, because number 0 is the one hiddenSections hides in the
// Values mode.
void MVColorEditorController::buildSliderSection() {
    const int section = addSection();
    auto* cell = new MVCustomTableViewCell;
    cell->setCustomCellHeight(260);
    QWidget* content = cell->contentView();
    squareSlider_ = new MVAreaSlider(content);
    squareSlider_->setObjectName(QStringLiteral("squareSlider"));
    squareSlider_->setGeometry(8, 0, 200, 200);
    rectSlider_ = new MVAreaSlider(content);
    rectSlider_->setObjectName(QStringLiteral("rectSlider"));
    rectSlider_->setGeometry(208, 0, 60, 200);
    rgbSegment_ = new ActionSegments({QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")},
                                     [this](int index) { slidersModeRGBAction(index); }, content);
    rgbSegment_->setGeometry(276, 20, 110, 30);
    hsvSegment_ = new ActionSegments({QStringLiteral("H"), QStringLiteral("S"), QStringLiteral("V")},
                                     [this](int index) { slidersModeHSVAction(index); }, content);
    hsvSegment_->setGeometry(276, 60, 110, 30);
    hexTextField_ = new MVTextField(content);
    hexTextField_->setObjectName(QStringLiteral("hexTextField"));
    hexTextField_->setGeometry(276, 110, 110, 30);
    auto* copy = new QToolButton(content);
    copy->setText(QStringLiteral("Copy"));
    copy->setGeometry(276, 146, 52, 26);
    connect(copy, &QToolButton::clicked, this, [this] { copyTapped(); });
    auto* paste = new QToolButton(content);
    paste->setText(QStringLiteral("Paste"));
    paste->setGeometry(334, 146, 52, 26);
    connect(paste, &QToolButton::clicked, this, [this] { pasteTapped(); });
    rgbLabel_ = new QLabel(content);
    rgbLabel_->setGeometry(16, 210, 370, 30);
    addRow(section, cell);
}

// Adds sections 1 to 4. The counter next runs on across them, so 3 + 3 + 3 + 4 rows use up the 13
// entries of kComponents exactly; the first row of the third group, for instance, is entry 6,
// labL.
void MVColorEditorController::buildValueSections() {
    auto* infoCell = new MVCustomTableViewCell;
    infoCell->setCustomCellHeight(30);
    rgbLabel2_ = new QLabel(infoCell->contentView());
    rgbLabel2_->setGeometry(16, 0, 370, 30);
    std::size_t next = 0;
    for (int rows : {3, 3, 3, 4}) {
        const int section = addSection();
        // The RGB line heads the first value section with a label of its own, because rgbLabel_
        // goes out of sight with the slider section in the Values mode.
        if (section == 1) addRow(section, infoCell);
        for (int row = 0; row < rows; ++row, ++next) {
            auto* cell = new MVSliderNumerTableViewCell(QString::fromLatin1(kComponents[next].title));
            cell->setPropertyName(QString::fromLatin1(kComponents[next].key));
            valueCells_[next] = cell;
            addRow(section, cell);
        }
    }
}

// --- The colour ------------------------------------------------------------------------------

void MVColorEditorController::setColor(const std::shared_ptr<KivColorPresetItem>& color) {
    // Stored first, because configure and updateCells read it. With a null colour configure does
    // nothing, the sliders go to 0 and the RGB lines are cleared, while the hex field keeps its
    // last text.
    color_ = color;
    configure();
    updateCells();
}

void MVColorEditorController::setStandalone(bool standalone) {
    standalone_ = standalone;
    updateNavBarButtons();
}

std::shared_ptr<KivPresetItem> MVColorEditorController::editedPresetItem() const { return color_; }

std::shared_ptr<KivPresetContainer> MVColorEditorController::presetContainer() const {
    return KivPresetManager::sharedInstance()->colorsContainer();
}

// Lets the property set work on the table's rows. While configuring_ is up hiddenSections reports
// none, so the value rows count as present even in the Editor mode; the flag must be down again
// before reloadData, so that the mode's own hidden sections apply.
void MVColorEditorController::configure() {
    if (!color_ || !color_->properties()) return;
    configuring_ = true;
    color_->properties()->configureTableViewController(*this);
    configuring_ = false;
    reloadData();
}

int MVColorEditorController::viewMode() { return MVSettings::integerForKey(MVSettingColorEditorViewKey); }

// Section 0 holds the sliders and 1 to 4 the value rows, so Values and Editor each hide the
// other's part. The thumbnails mode hides nothing here, since the root squeezes the whole page to
// zero height.
std::vector<int> MVColorEditorController::hiddenSections() const {
    if (configuring_) return {};
    switch (viewMode()) {
    case Values: return {0};
    case Editor: return {1, 2, 3, 4};
    default: return {};
    }
}

double MVColorEditorController::heightForHeaderInSection(int) const { return 0.01; }

void MVColorEditorController::enableColorSliders(bool enable) {
    for (MVSliderNumerTableViewCell* cell : valueCells_)
        if (cell && cell->slider()) cell->slider()->setEnabled(enable);
}

MVSliderNumerTableViewCell* MVColorEditorController::valueCell(const QString& propertyName) const {
    for (std::size_t i = 0; i < valueCells_.size(); ++i)
        if (propertyName == QLatin1String(kComponents[i].key)) return valueCells_[i];
    return nullptr;
}

void MVColorEditorController::updateCells() {
    updateSlidersBackgrounds();
    updateSlidersValues();
    updateHexField();
    updateRGBInfo();
}

// Drops reports about other items and changes other than PropertyChange. The delegate hears of the
// change before this page's own widgets are brought up to date.
void MVColorEditorController::presetItemChanged(const Notification& notification) {
    const QVariantMap change = notification.object().toMap();
    const auto item = change.value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    if (!color_ || item != color_ || change.value(QStringLiteral("change")).toInt() != KivPresetItem::PropertyChange)
        return;
    if (delegate_) delegate_->colorPropertyChanged(color_);
    // The square writes its two channels one after the other, so a report between the writes would
    // still carry the old second value, and setting the sliders from it would pull the knob back.
    // During a drag sliderValueChanged redraws the other slider's picture itself.
    if (!draggingSquareSlider_ && !draggingRectSlider_) {
        updateSlidersBackgrounds();
        updateSlidersValues();
    }
    updateHexField();
    updateRGBInfo();
}

float MVColorEditorController::channel(const char* key) const {
    return color_ && color_->properties() ? color_->properties()->floatForKey(QString::fromLatin1(key)) : 0.0f;
}

// Touches no widget: they catch up through presetItemChanged once the colour reports the change.
// Without a colour the write is dropped.
void MVColorEditorController::write(const char* key, double value) {
    if (color_ && color_->properties())
        color_->properties()->setFloat(static_cast<float>(value), QString::fromLatin1(key));
}

// --- Slider modes ----------------------------------------------------------------------------

void MVColorEditorController::setDefaultSlidersMode() {
    changeSlidersModeTo(MVSettings::integerForKey(MVSettingColorEditorSlidersKey));
}

// Modes 0 to 2 put red, green or blue on the strip, 3 to 5 hue, saturation or value. The bar that
// does not own the mode is cleared with -1: mode 4 gives -1 on the RGB bar and 1, S, on the HSV
// bar. A stored number outside 0..5 leaves both bars alone, and the sliders go to 0.
void MVColorEditorController::changeSlidersModeTo(int mode) {
    slidersMode_ = mode;
    MVSettings::setInteger(mode, MVSettingColorEditorSlidersKey);
    if (mode >= 0 && mode <= 5) {
        rgbSegment_->setSelectedSegmentIndex(mode < 3 ? mode : -1);
        hsvSegment_->setSelectedSegmentIndex(mode >= 3 ? mode - 3 : -1);
    }
    updateSlidersBackgrounds();
    updateSlidersValues();
    updateHexField();
}

void MVColorEditorController::slidersModeRGBAction(int index) {
    if (index >= 0 && index <= 2) changeSlidersModeTo(index);
}

void MVColorEditorController::slidersModeHSVAction(int index) {
    if (index >= 0 && index <= 2) changeSlidersModeTo(index + 3);
}

// The strip shows the mode's channel on y; the square shows the remaining two as {x, y}. In mode 0
// a colour with red 1, green 0.5 and blue 0.25 puts the square at (0.25, 0.5) and the strip at (0,
// 1).
void MVColorEditorController::updateSlidersValues() {
    const float h = channel("hue"), s = channel("saturation"), v = channel("value");
    const float r = channel("red"), g = channel("green"), b = channel("blue");
    QPointF square(0, 0), rect(0, 0);
    switch (slidersMode_) {
    case 0: square = {b, g}, rect = {0, r}; break;
    case 1: square = {b, r}, rect = {0, g}; break;
    case 2: square = {r, g}, rect = {0, b}; break;
    case 3: square = {s, v}, rect = {0, h}; break;
    case 4: square = {h, v}, rect = {0, s}; break;
    case 5: square = {h, s}, rect = {0, v}; break;
    default: break;
    }
    squareSlider_->setValue(square);
    rectSlider_->setValue(rect);
}

// Holds the mode's channel at the colour's present value while the two square channels follow x
// and y. In mode 0 with red 1 the top left pixel is (1, 1, 0), yellow.
QImage MVColorEditorController::squareSliderBackground() const {
    const float h = channel("hue"), s = channel("saturation"), v = channel("value");
    const float r = channel("red"), g = channel("green"), b = channel("blue");
    QImage image(BackgroundSide, BackgroundSide, QImage::Format_RGB32);
    for (int i = 0; i < BackgroundSide; ++i) {
        // Image rows run downwards but slider values upwards, hence the flip: row 0 is 1 and row
        // 49 is 0. Dividing by 49 and not 50 lets both ends be reached.
        const double y = 1.0 - i / double(BackgroundSide - 1);
        for (int j = 0; j < BackgroundSide; ++j) {
            const double x = j / double(BackgroundSide - 1);
            QRgb pixel = qRgb(0, 0, 0);
            switch (slidersMode_) {
            case 0: pixel = rgb(r, y, x); break;
            case 1: pixel = rgb(y, g, x); break;
            case 2: pixel = rgb(x, y, b); break;
            case 3: pixel = hsv(h, x, y); break;
            case 4: pixel = hsv(x, s, y); break;
            case 5: pixel = hsv(x, y, v); break;
            default: break;
            }
            image.setPixel(j, i, pixel);
        }
    }
    return image;
}

QImage MVColorEditorController::rectSliderBackground() const {
    const float h = channel("hue"), s = channel("saturation"), v = channel("value");
    const float r = channel("red"), g = channel("green"), b = channel("blue");
    QImage image(1, BackgroundSide, QImage::Format_RGB32);
    for (int i = 0; i < BackgroundSide; ++i) {
        const double t = 1.0 - i / double(BackgroundSide - 1);
        QRgb pixel = qRgb(0, 0, 0);
        switch (slidersMode_) {
        case 0: pixel = rgb(t, g, b); break;
        case 1: pixel = rgb(r, t, b); break;
        case 2: pixel = rgb(r, g, t); break;
        // The hue strip uses full saturation and value, so it stays a full rainbow even when the
        // colour is grey or black and its hues would look alike.
        case 3: pixel = hsv(t, 1, 1); break;
        case 4: pixel = hsv(h, t, v); break;
        case 5: pixel = hsv(h, s, t); break;
        default: break;
        }
        image.setPixel(0, i, pixel);
    }
    return image;
}

void MVColorEditorController::updateSlidersBackgrounds() {
    updateSquareSliderBackground();
    updateRectSliderBackground();
}

// Saves drawing 2500 pixels while the sliders are out of view. The picture can therefore be out of
// date on entering Editor, which is why the root's showEditor calls updateCells after storing the
// mode.
void MVColorEditorController::updateSquareSliderBackground() {
    if (viewMode() == Editor) squareSlider_->setBackgroundImage(squareSliderBackground());
}

void MVColorEditorController::updateRectSliderBackground() {
    if (viewMode() == Editor) rectSlider_->setBackgroundImage(rectSliderBackground());
}

void MVColorEditorController::sliderDraggingStarted(MVAreaSlider& slider) {
    if (&slider == squareSlider_) draggingSquareSlider_ = true;
    if (&slider == rectSlider_) draggingRectSlider_ = true;
}

void MVColorEditorController::sliderDraggingEnded(MVAreaSlider& slider) {
    if (&slider == squareSlider_) draggingSquareSlider_ = false;
    if (&slider == rectSlider_) draggingRectSlider_ = false;
}

// Uses the same axes as updateSlidersValues. Just the other slider's picture is redrawn, because a
// slider's own picture is built from the channels it does not write: in mode 0 the square is drawn
// from red alone.
void MVColorEditorController::sliderValueChanged(MVAreaSlider& slider) {
    const QPointF value = slider.value();
    if (&slider == squareSlider_) {
        switch (slidersMode_) {
        case 0: write("green", value.y()), write("blue", value.x()); break;
        case 1: write("red", value.y()), write("blue", value.x()); break;
        case 2: write("red", value.x()), write("green", value.y()); break;
        case 3: write("saturation", value.x()), write("value", value.y()); break;
        case 4: write("hue", value.x()), write("value", value.y()); break;
        case 5: write("hue", value.x()), write("saturation", value.y()); break;
        default: break;
        }
        updateRectSliderBackground();
    } else if (&slider == rectSlider_) {
        // Indexed by the mode, so the range test guards the array access. In mode 4 a strip
        // position of y 0.25 writes saturation 0.25.
        static constexpr const char* keys[6] = {"red", "green", "blue", "hue", "saturation", "value"};
        if (slidersMode_ >= 0 && slidersMode_ <= 5) write(keys[slidersMode_], value.y());
        updateSquareSliderBackground();
    }
}

// --- Hex field and RGB line ------------------------------------------------------------------

QString MVColorEditorController::hexString(const KivColorPresetItem& color) {
    const auto& properties = color.properties();
    if (!properties) return {};
    // Red 1, green 0.5, blue 0 gives ff8000, as 127.5 rounds to 128, which is 80 in hexadecimal.
    return QString::asprintf("%02x%02x%02x", byte(properties->floatForKey(QStringLiteral("red"))),
                             byte(properties->floatForKey(QStringLiteral("green"))),
                             byte(properties->floatForKey(QStringLiteral("blue"))));
}

QString MVColorEditorController::rgbInfo(const KivColorPresetItem& color) {
    const auto& properties = color.properties();
    if (!properties) return {};
    const float r = properties->floatForKey(QStringLiteral("red"));
    const float g = properties->floatForKey(QStringLiteral("green"));
    const float b = properties->floatForKey(QStringLiteral("blue"));
    return QString::asprintf("%d %d %d      %.2f %.2f %.2f", byte(r), byte(g), byte(b), double(r), double(g),
                             double(b));
}

QString MVColorEditorController::hexDigits(const QString& text) {
    QString cleaned = text;
    // Has to go before the filter, which would keep the 0 of the prefix: 0xff8000 would come out
    // as seven digits, 0ff8000.
    cleaned.remove(QStringLiteral("0x"));
    QString digits;
    for (const QChar c : cleaned)
        if (QStringLiteral("0123456789abcdefABCDEF").contains(c)) digits.append(c);
    return digits;
}

void MVColorEditorController::updateHexField() {
    if (color_) hexTextField_->setText(hexString(*color_));
}

void MVColorEditorController::updateRGBInfo() {
    const QString info = color_ ? rgbInfo(*color_) : QString();
    rgbLabel_->setText(info);
    rgbLabel2_->setText(info);
}

void MVColorEditorController::updateFromHexField() {
    if (!color_) return;
    QString digits = hexDigits(hexTextField_->text());
    // The short form doubles each digit: f80 becomes ff8800. Other lengths go on unchanged, so ff
    // alone sets blue to 1 and the other two to 0.
    if (digits.size() == 3) {
        QString doubled;
        for (const QChar c : digits) doubled.append(c).append(c);
        digits = doubled;
    }
    // Like scanning an unsigned 32-bit number: nothing that scans gives 0, and
    // a longer run keeps its low bits only as far as they reach the channels.
    quint32 n = 0;
    for (const QChar c : digits) n = (n << 4) | static_cast<quint32>(QString(c).toUInt(nullptr, 16));
    // For ff8800 the three masks give 255, 136 and 0, written as 1, about 0.533 and 0. The number
    // is complete before the first write, because a change report rewrites the field through
    // updateHexField.
    write("red", ((n >> 16) & 255) / 255.0);
    write("green", ((n >> 8) & 255) / 255.0);
    write("blue", (n & 255) / 255.0);
}

void MVColorEditorController::pasteTapped() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    const QString digits = hexDigits(clipboard->text());
    // Stricter than typing: exactly six digits must be left, or the field and the colour stay as
    // they are. #ff8000 is taken, while the short form f80 is refused.
    if (digits.size() != 6) return;
    hexTextField_->setText(digits);
    // setText does not emit editingFinished, so the new text has to be applied by hand.
    updateFromHexField();
}

void MVColorEditorController::copyTapped() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(hexTextField_->text());
}

// --- Buttons and view modes ------------------------------------------------------------------

void MVColorEditorController::doneAction() {
    if (delegate_) delegate_->donePressed();
}

// Edits are live, so Close finishes the way Done does.
void MVColorEditorController::cancelAction() { doneAction(); }

// The delegate stores the new mode, and the reload afterwards then finds it in hiddenSections.
// Without a delegate the mode stays as it was.
void MVColorEditorController::modeAction(int index) {
    if (delegate_) {
        if (index == Values) delegate_->showValues();
        else if (index == Editor) delegate_->showEditor();
        else delegate_->showThumbnailsOnly();
    }
    reloadData();
}

// Sets the segment from the stored mode, so the bar also catches up when the mode was changed
// elsewhere.
void MVColorEditorController::updateNavBarButtons() {
    navigationBar_->viewModeSegment()->setSelectedSegmentIndex(viewMode());
    navigationBar_->addButton()->setVisible(canAddOrOverwrite());
    navigationBar_->closeButton()->setVisible(!standalone_);
}

void MVColorEditorController::fixTitleForIphone(const QSize& size) {
    navigationBar_->titleLabel()->setText(size.width() <= 320 ? QString() : navTitleFromStoryboard_);
}

void MVColorEditorController::showEvent(QShowEvent* event) {
    MVTableViewController::showEvent(event);
    updateNavBarButtons();
    if (delegate_) delegate_->showCollectionView();
}

void MVColorEditorController::hideEvent(QHideEvent* event) {
    MVTableViewController::hideEvent(event);
    if (delegate_) delegate_->hideCollectionView();
}

void MVColorEditorController::resizeEvent(QResizeEvent* event) {
    MVTableViewController::resizeEvent(event);
    fixTitleForIphone(size());
}
