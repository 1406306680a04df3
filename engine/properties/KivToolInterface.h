#pragma once

#include "engine/properties/KivPresetItem.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class KivToolClass;

// What the tool registry and the documents rely on of every tool. A tool is a
// preset item with its own properties and, depending on its kind, a brush, a
// gradient, a pattern and a colour; all tools live as items of the registry's
// group so their settings persist. The tool framework derives its tool base
// from this and fills in the touch handling; the defaults here are those of a
// tool that needs nothing and draws nothing.
class KivToolInterface : public KivPresetItem {
public:
    // The class object of the tool base; it maps the kinds written in a tools
    // file to the registered tool classes. It cannot make tools itself.
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override;

    // Kind --------------------------------------------------------------------------
    // The tool's fixed type (1 Move, 2 Paint, ... 1002 Null Tool) comes from
    // `type()`; the tool-bar group it belongs to from `toolpack()`. The base has
    // neither and throws std::logic_error("toolpack: in <class>").
    virtual qint64 toolpack() const;
    // The type name of the tool's class ("paint"): a tools file names each
    // tool's kind with it; none for a class that has none.
    std::optional<QString> typeName() const override;

    // Tool bar ------------------------------------------------------------------------
    // The name of the tool-bar image; none for tools never shown in the tool bar.
    virtual std::optional<QString> iconName() const { return std::nullopt; }
    // The image "<iconName>.png" of the application bundle; null without an
    // icon name or without that image.
    virtual QImage icon() const;
    const QString& shortcut() const { return shortcut_; }
    void setShortcut(const QString& shortcut) { shortcut_ = shortcut; }

    // Switching -------------------------------------------------------------------------
    virtual bool canActivate() const { return true; }
    // Attach to (detach from) the active document and canvas.
    virtual void activate() {}
    virtual void deactivate() {}
    // Gives a new tool the objects it needs (a brush and the like) before it
    // joins a group.
    virtual void attachNecessaryObjects() {}
    // Lets the tool set up its drawable after it was attached.
    virtual void prepare() {}
    // The drawable mode the tool paints through (1: none).
    virtual int drawableMode() const { return 1; }
    // The name of the drawable class the tool paints through; asked only when
    // the drawable mode is not 1.
    virtual QString drawableClass() const { return {}; }
    virtual bool forceShowingDynamicGuidelines() const { return false; }
    virtual bool snapToDynamicGuides() const { return false; }
    virtual bool isControlKeyDown() const { return false; }

    // Objects the tool carries ------------------------------------------------------------
    virtual bool needsBrush() const { return false; }
    virtual bool needsGradient() const { return false; }
    virtual bool needsPattern() const { return false; }
    virtual bool needsColor() const { return false; }
    const std::shared_ptr<KivPresetItem>& brush() const { return brush_; }
    virtual void setBrush(const std::shared_ptr<KivPresetItem>& brush) { brush_ = brush; }
    const std::shared_ptr<KivPresetItem>& gradient() const { return gradient_; }
    virtual void setGradient(const std::shared_ptr<KivPresetItem>& gradient) { gradient_ = gradient; }
    const std::shared_ptr<KivPresetItem>& pattern() const { return pattern_; }
    virtual void setPattern(const std::shared_ptr<KivPresetItem>& pattern) { pattern_ = pattern; }
    const std::shared_ptr<KivPresetItem>& color() const { return color_; }
    virtual void setColor(const std::shared_ptr<KivPresetItem>& color) { color_ = color; }

    // Stored form: the item's, plus "shortcut" when the tool has one.
    QVariantMap dictionaryValue() override;
    void readDictionary(const QVariantMap& dictionary) override;
    // An independent copy: settings, properties, shortcut, and copies of the
    // brush, gradient, pattern and colour.
    std::shared_ptr<Copying> copy() const override;
    std::shared_ptr<KivToolInterface> copyTool() const;

protected:
    KivToolInterface() = default;

private:
    QString shortcut_;
    std::shared_ptr<KivPresetItem> brush_;
    std::shared_ptr<KivPresetItem> gradient_;
    std::shared_ptr<KivPresetItem> pattern_;
    std::shared_ptr<KivPresetItem> color_;
};
