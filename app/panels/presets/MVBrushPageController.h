#pragma once

#include "app/controls/MVTableViewController.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class KivBrushPresetItem;
class KivBrushesPresetContainer;
class KivProperty;
class MVTableViewCell;
class Notification;

// What the brush editor's table pages share: the brush they edit in place (the
// active tool's own brush), the brushes library their add and overwrite sheet
// writes copies into, and the rule of a page with an enabling switch in its
// first section: while the brush's switch is off the page's other sections are
// hidden, yet they stay bound, since binding runs with nothing hidden. A page
// learns of a change of its switch and of a replaced object of its brush.
class MVBrushPageController : public MVTableViewController {
public:
    // The kinds of row a page is built from.
    enum class RowKind { Slider, Switch, Option, Color, Preset, Image, Pattern };
    struct Row {
        QString key;
        QString title;
        RowKind kind = RowKind::Slider;
    };

    explicit MVBrushPageController(QWidget* parent = nullptr);
    ~MVBrushPageController() override;

    const std::shared_ptr<KivBrushPresetItem>& brush() const { return brush_; }
    // Stores the brush and binds the page to it.
    virtual void setBrush(const std::shared_ptr<KivBrushPresetItem>& brush);
    // Binds the controls (nothing hidden meanwhile) and lays the table out again.
    void configure();
    bool isConfiguring() const { return configuring_; }

    // The brush switch that shows the page's other sections; none by default.
    virtual std::optional<QString> sectionEnabledKey() const { return std::nullopt; }
    // The sections hidden while that switch is off.
    virtual std::vector<int> sectionsHiddenWhileDisabled() const { return {}; }
    std::vector<int> hiddenSections() const override;

    std::shared_ptr<KivPresetContainer> presetContainer() const override;
    std::shared_ptr<KivPresetItem> editedPresetItem() const override;
    static std::shared_ptr<KivBrushesPresetContainer> brushesContainer();

    // Appends a section of rows bound by key; answers the section.
    int addRows(const QString& title, std::initializer_list<Row> rows);
    // The row bound to the key, or null.
    MVTableViewCell* cellForKey(const QString& key) const;
    // A row that opens a page when clicked.
    MVTableViewCell* addDisclosureRow(int section, const QString& title, std::function<void()> open);
    void didSelectRowAtIndexPath(int section, int row) override;

protected:
    // Binds the brush's controls; the base binds the brush's properties and objects.
    virtual void bindControls();
    // The page's enabling switch changed; the base binds again.
    virtual void enablingSwitchChanged(bool on);
    // A brush, tip or pattern had a property or an object replaced.
    virtual void presetItemChanged(const QVariantMap& change) { (void)change; }
    // Whether the change replaced the object of that name of this page's brush.
    bool isObjectChangeOfBrush(const QVariantMap& change, const QString& key) const;
    // Another property of the brush changed.
    virtual void brushPropertyChanged(const KivProperty& property) { (void)property; }

private:
    void propertyValueChanged(const Notification& notification);

    std::shared_ptr<KivBrushPresetItem> brush_;
    bool configuring_ = false;
    std::vector<std::pair<QString, MVTableViewCell*>> keyedCells_;
    std::vector<std::pair<MVTableViewCell*, std::function<void()>>> disclosures_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
