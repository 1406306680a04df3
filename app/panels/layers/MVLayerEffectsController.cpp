/*
 * Shows a layer's fill opacity and effect switches while it holds the document's layer effects
 * edit open. The constructor lays out the rows, starts the edit and only then binds the rows,
 * since starting it may change the layer's effect set. Close, a confirmed Cancel, hiding, a
 * document's deactivation and deletion all end in finishEditing, which acts only the first time,
 * so these ways out may overlap. A click on an effect's row goes by a segue identifier made from
 * the effect's key to a new MVLayerEffectController, which gets the effect before it is pushed.
 */
#include "app/panels/layers/MVLayerEffectsController.h"

#include "app/controls/MVNavigationController.h"
#include "app/controls/MVNumerFieldTableViewCell.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/panels/layers/MVLayerActionSheet.h"
#include "app/panels/layers/MVLayerEffectController.h"
#include "app/shell/MVDocumentInterface.h"
#include "engine/document/KivEffect.h"
#include "engine/document/KivEffectSet.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivMerger.h"
#include "engine/properties/KivProperties.h"
#include "foundation/KivObserver.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kOnKey = QStringLiteral("enabled");
// These indexes must match the order of the two addSection calls in the constructor, whose results
// are dropped.
constexpr int FillSection = 0;
constexpr int EffectsSection = 1;

QString titleForEffectKey(const QString& key) {
    static const std::map<QString, QString> titles{
        {QStringLiteral("bevelEmboss"), QStringLiteral("Bevel and Emboss")},
        {QStringLiteral("stroke"), QStringLiteral("Stroke")},
        {QStringLiteral("innerShadow"), QStringLiteral("Inner Shadow")},
        {QStringLiteral("innerGlow"), QStringLiteral("Inner Glow")},
        {QStringLiteral("outerGlow"), QStringLiteral("Outer Glow")},
        {QStringLiteral("colorOverlay"), QStringLiteral("Color Overlay")},
        {QStringLiteral("gradientOverlay"), QStringLiteral("Gradient Overlay")},
        {QStringLiteral("patternOverlay"), QStringLiteral("Pattern Overlay")},
        {QStringLiteral("dropShadow"), QStringLiteral("Drop Shadow")},
    };
    // A key without an entry is shown as it is, so a new key in effectKeys needs its title added
    // here.
    const auto found = titles.find(key);
    return found == titles.end() ? key : found->second;
}

}  // namespace

const QString MVLayerEffectsController::LostChangesTitle = QStringLiteral("Changes in Layer Effects Will Be Lost");

// The order is also the row order: the constructor adds the rows from this list and
// didSelectRowAtIndexPath uses the row number as an index into it.
const QStringList& MVLayerEffectsController::effectKeys() {
    static const QStringList keys{QStringLiteral("bevelEmboss"),     QStringLiteral("stroke"),
                                  QStringLiteral("innerShadow"),     QStringLiteral("innerGlow"),
                                  QStringLiteral("outerGlow"),       QStringLiteral("colorOverlay"),
                                  QStringLiteral("gradientOverlay"), QStringLiteral("patternOverlay"),
                                  QStringLiteral("dropShadow")};
    return keys;
}

// "dropShadow" becomes "MVLayerDropShadowEffectSegueIdentifier": only the first letter is raised
// and the rest is kept. An empty key gives an empty identifier.
QString MVLayerEffectsController::segueIdentifierForEffectKey(const QString& key) {
    if (key.isEmpty()) return {};
    return QStringLiteral("MVLayer%1%2EffectSegueIdentifier").arg(key.left(1).toUpper(), key.mid(1));
}

MVLayerEffectsController::MVLayerEffectsController(std::shared_ptr<KivMerger> merger, QWidget* parent)
    : MVTableViewController(parent), merger_(std::move(merger)) {
    setObjectName(QStringLiteral("layerEffects"));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setText(QStringLiteral("Close"));
    cancelButton_ = new QToolButton(this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setText(QStringLiteral("Cancel"));
    auto* title = new QLabel(QStringLiteral("Layer Effects"), this);
    title->setAlignment(Qt::AlignCenter);
    bar->addWidget(closeButton_);
    bar->addWidget(title, 1);
    bar->addWidget(cancelButton_);
    // Index 0 puts the bar above whatever the base class has already laid out.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) column->insertLayout(0, bar);
    connect(closeButton_, &QToolButton::clicked, this, [this] { done(); });
    connect(cancelButton_, &QToolButton::clicked, this, [this] { cancel(); });

    (void)addSection();
    fillCell_ = new MVNumerFieldTableViewCell(QStringLiteral("Fill Opacity"));
    fillCell_->setObjectName(QStringLiteral("fillCell"));
    addRow(FillSection, fillCell_);
    (void)addSection();
    for (const QString& key : effectKeys()) {
        auto* cell = new MVSwitchTableViewCell(titleForEffectKey(key));
        cell->setObjectName(key + QStringLiteral("Cell"));
        addRow(EffectsSection, cell);
        // The map finds a row by its effect's key, so configure and effectSwitch need no row
        // numbers.
        effectCells_[key] = cell;
    }

    const auto document = merger_ ? std::dynamic_pointer_cast<KivImage3>(merger_->image()) : nullptr;
    // The member is a weak reference, so an edit can outlast the document; finishEditing checks
    // for that.
    image_ = document;
    if (document) {
        document->startEditingLayerEffects();
        // The document's own answer is taken, so if the edit did not start the page has nothing to
        // end later.
        editing_ = document->isEditingLayerEffects();
    }
    resignObserver_ = KivObserver::observeNotification(MVDocumentInterface::WillResignActiveNotification, this,
                                                       &MVLayerEffectsController::documentWillResignActive);
    // Must follow startEditingLayerEffects: rows bound earlier could point at effects of a set
    // that the edit has replaced.
    configure();
    reloadData();
}

MVLayerEffectsController::~MVLayerEffectsController() {
    // The stack may have been deleted first, in which case the QPointer is null. The page installs
    // no filter on itself, so there is none to remove then.
    if (watched_ && watched_ != this) watched_->removeEventFilter(this);
    // Keeps the changes but does not call dismiss, as the page is already going away.
    finishEditing(true);
}

std::shared_ptr<KivImage3> MVLayerEffectsController::image() const { return image_.lock(); }

std::shared_ptr<KivEffect> MVLayerEffectsController::effectForKey(const QString& key) const {
    // Read afresh: the edit may have given the layer the library's default set.
    const auto set = merger_ ? std::dynamic_pointer_cast<KivEffectSet>(merger_->effects()) : nullptr;
    // Null when there is no merger, when its effects are not a KivEffectSet, or when the set has
    // nothing for the key; callers check for it.
    return set ? set->effectForKey(key) : nullptr;
}

MVSwitchTableViewCell* MVLayerEffectsController::effectCell(const QString& key) const {
    const auto found = effectCells_.find(key);
    return found == effectCells_.end() ? nullptr : found->second;
}

MVSwitch* MVLayerEffectsController::effectSwitch(const QString& key) const {
    MVSwitchTableViewCell* cell = effectCell(key);
    return cell ? cell->switchControl() : nullptr;
}

void MVLayerEffectsController::configure() {
    if (!merger_) return;
    if (const auto values = merger_->properties()) values->configureTableViewController(*this);
    const auto effects = merger_->effects();
    const auto fill = effects ? effects->fillEffect() : nullptr;
    // Fill opacity is the "opacity" value of the fill effect, not a value of the layer's own
    // property set.
    fillCell_->configureFromProperty(fill && fill->properties()
                                         ? fill->properties()->propertyForKey(QStringLiteral("opacity"))
                                         : nullptr);
    for (const QString& key : effectKeys()) {
        const auto effect = effectForKey(key);
        MVSwitchTableViewCell* cell = effectCell(key);
        cell->configureFromProperty(effect && effect->properties() ? effect->properties()->propertyForKey(kOnKey)
                                                                   : nullptr);
        // An effect missing from the set leaves its row visible but disabled, and bound to no
        // property.
        cell->setEnabled(effect != nullptr);
    }
}

void MVLayerEffectsController::finishEditing(bool keep) {
    if (!editing_) return;
    // Cleared before the document is called, so a hide or notification arriving during that call
    // finds the edit already ended and does nothing.
    editing_ = false;
    const auto document = image();
    // The document may be gone, or its edit may have been ended elsewhere; there is then nothing
    // to keep or cancel.
    if (!document || !document->isEditingLayerEffects()) return;
    if (keep)
        document->applyAndFinishEditingLayerEffects();
    else
        document->cancelEditingLayerEffects();
}

void MVLayerEffectsController::done() {
    finishEditing(true);
    dismiss();
}

void MVLayerEffectsController::cancel() {
    // Closes a sheet left from an earlier click, so that a second click on Cancel replaces the
    // question.
    if (presentedSheet_) presentedSheet_->close();
    auto* sheet = new MVLayerActionSheet(LostChangesTitle, this);
    const QPointer<MVLayerEffectsController> self(this);
    sheet->addEntry(QStringLiteral("Lose Changes"), [self] {
        if (!self) return;
        // The edit must be cancelled before the page is dismissed. Dismissing can hide or delete
        // the page, and both call finishEditing(true), which would keep the changes if the edit
        // were still open.
        self->finishEditing(false);
        self->dismiss();
    });
    sheet->addCancel(QStringLiteral("Continue Editing"));
    presentedSheet_ = sheet;
    sheet->popupAt(cancelButton_);
}

void MVLayerEffectsController::dismiss() {
    if (dismissHandler_) dismissHandler_();
}

void MVLayerEffectsController::prepareForSegue(const QString& identifier, MVLayerEffectController& destination) const {
    for (const QString& key : effectKeys()) {
        // Identifiers are built again from the keys and compared, not taken apart, so
        // segueIdentifierForEffectKey alone sets their form. One that matches no key leaves the
        // destination without an effect or rows.
        if (segueIdentifierForEffectKey(key) != identifier) continue;
        destination.setEffect(effectForKey(key));
        return;
    }
}

MVLayerEffectController* MVLayerEffectsController::performSegue(const QString& identifier) {
    MVNavigationController* stack = navigationController();
    if (!stack) return nullptr;
    auto* destination = new MVLayerEffectController;
    // The effect is set before the push, so the page arrives on the stack with its rows built and
    // bound.
    prepareForSegue(identifier, *destination);
    stack->pushViewController(destination, true);
    return destination;
}

void MVLayerEffectsController::didSelectRowAtIndexPath(int section, int row) {
    // The row is checked against effectKeys because it is used as an index below; other sections
    // are left to the base class.
    if (section != EffectsSection || row < 0 || row >= effectKeys().size()) {
        MVTableViewController::didSelectRowAtIndexPath(section, row);
        return;
    }
    const QString& key = effectKeys().at(row);
    // A row whose effect is missing does nothing when clicked.
    if (effectForKey(key)) (void)performSegue(segueIdentifierForEffectKey(key));
}

void MVLayerEffectsController::showEvent(QShowEvent* event) {
    MVTableViewController::showEvent(event);
    // The widget to watch is chosen once, at the first show. A page on a stack watches the stack
    // through the event filter; a page without one watches itself through hideEvent.
    if (watched_) return;
    // The effect pages pushed over the page hide it, not its stack.
    MVNavigationController* stack = navigationController();
    watched_ = stack ? static_cast<QWidget*>(stack) : this;
    if (watched_ != this) watched_->installEventFilter(this);
}

void MVLayerEffectsController::hideEvent(QHideEvent* event) {
    MVTableViewController::hideEvent(event);
    // On a stack, the page's own hiding may only mean that an effect page covers it, so the edit
    // has to stay open.
    if (watched_ == this) finishEditing(true);
}

bool MVLayerEffectsController::eventFilter(QObject* watched, QEvent* event) {
    // The hide is only observed: the event still goes on to the base class and the watched widget.
    if (watched == watched_ && event->type() == QEvent::Hide) finishEditing(true);
    return MVTableViewController::eventFilter(watched, event);
}

// Takes the same path as "Close", dismissal included; the notification's content is not looked at.
void MVLayerEffectsController::documentWillResignActive(const Notification&) { done(); }
