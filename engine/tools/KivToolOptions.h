#pragma once

#include <QString>

#include <initializer_list>

class KivProperties;

// One option of a tool's own property set, as a row of the tool's table.
struct KivToolOption {
    enum Kind {
        Percent,  // a fraction shown in percent
        Choice,   // a number from an option list, or a switch without one
    };
    const char* key;
    const char* title;
    Kind kind;
    float minimum;
    float maximum;
    float defaultValue;
    float step = 0;                  // 0: the property's own
    const char* optionList = nullptr;  // the preset manager's container of the choices
    bool toolTip = true;             // the title is also the tool tip
};

// Adds the options to the tool's property set in the order given: plain
// properties that convert no units, percentages in percent units, choices
// with a conversion factor of 1 and their option list.
void KivAddToolOptions(KivProperties& properties, std::initializer_list<KivToolOption> options);

// The aspect-ratio options of the tools that draw boxes: "aspectRatio" (1 free,
// 2 the document's own, 3 custom, 4 to 8 fixed ratios) and the two numbers
// "aspectX" and "aspectY", from 1 to the largest image side and starting at
// the active document's size.
void KivAddAspectRatioOptions(KivProperties& properties);
