#pragma once

#include <QString>

#include <optional>
#include <vector>

// One row of a fixed option list: the key, the English name shown as it stands
// and the number a property stores when the row is chosen. Number -1 is a
// separator between two sections (key and name "Separator").
struct KivOptionRow {
    QString key;
    QString name;
    int number = 0;

    bool isSeparator() const { return number == SeparatorNumber; }
    static constexpr int SeparatorNumber = -1;
};

// One fixed option list as data: everything its container and group file are
// made from. The numbers are a shared vocabulary stored in documents, presets,
// tools and settings; the rows keep the order in which they are shown.
struct KivOptionList {
    // How the list's container is built: on the key-number base (its group can
    // look rows up by number) or directly on the plain container base.
    enum class Base { KeyNumber, Plain };

    QString containerClassName;  // "KivUnitsPresetContainer"
    QString name;                // list name and folder name: "Units"
    Base base = Base::KeyNumber;
    QString itemClassName;  // "KivUnitPresetItem"
    QString itemProperty;   // "unit": the item's read-only property giving its number
    std::vector<KivOptionRow> rows;

    // The first row (not a separator) with the number, or none.
    const KivOptionRow* rowForNumber(int number) const;
    std::optional<QString> nameForNumber(int number) const;
    // Rows that are not separators, and separators.
    int optionCount() const;
    int separatorCount() const;
    // Separators plus one.
    int sectionCount() const { return separatorCount() + 1; }
};

// The fixed option lists, one accessor a list, each built once.
namespace KivOptionLists {

// Blend modes.
const KivOptionList& layerBlendings();
const KivOptionList& groupBlendings();
const KivOptionList& brushAutosetBlendings();
const KivOptionList& auxStampBlendings();
const KivOptionList& patternBlendings();

// Layers, effects, filters, adjustments, features, documents and text.
const KivOptionList& layerMaskings();
const KivOptionList& interpolations();
const KivOptionList& edgeModes();
const KivOptionList& coordinateChanges();
const KivOptionList& units();
const KivOptionList& imageSizes();
const KivOptionList& backgroundTypes();
const KivOptionList& canvasAnchors();
const KivOptionList& orientationTypes();
const KivOptionList& printPaperTypes();
const KivOptionList& grayscaleMethods();
const KivOptionList& rgbaChannels();
const KivOptionList& toneRanges();
const KivOptionList& effectAlgorithms();
const KivOptionList& glowPositions();
const KivOptionList& bevelPositions();
const KivOptionList& strokePositions();
const KivOptionList& gradientShapes();
const KivOptionList& gradientRepeats();
const KivOptionList& textAlignments();

// Tools and brushes.
const KivOptionList& toolTypes();
const KivOptionList& stampTypes();
const KivOptionList& drawingModes();
const KivOptionList& dynamicsSize();
const KivOptionList& dynamicsSizeStylus();
const KivOptionList& dynamicsAngle();
const KivOptionList& dynamicsAngleStylus();
const KivOptionList& sampleSources();
const KivOptionList& fillEdges();
const KivOptionList& combines();
const KivOptionList& spongeModes();
const KivOptionList& moveModes();
const KivOptionList& transformModes();
const KivOptionList& transformPoints();
const KivOptionList& aspectRatios();
const KivOptionList& elastifyModes();
const KivOptionList& wetPaintConfigurations();

// Every list above, in the order of this header.
const std::vector<const KivOptionList*>& all();
// The list with that container class name or list name, or null.
const KivOptionList* listNamed(const QString& name);

// The name of a blend mode as the lists show it ("Multiply" for 4): 1 to 27 from
// the layer list, 28 "Pass Through" from the group list, 31 "Disabled" from the
// brush list, 29 "Linear Height" and 30 "Height" from the texture list; none for
// any other number.
std::optional<QString> blendingName(int blending);

}  // namespace KivOptionLists
