/*
 * Maps blend numbers to operation classes, and layer blend operations back to their numbers. Two
 * tables of 27 classes, one for strokes and fills and one for layers, hold each class at its
 * number minus one, and one shared lookup applies the same range rule to both. The reverse
 * direction searches the layer table and remembers recent answers per thread, because it is asked
 * far more often than its answers change. The order of the rows is therefore the actual definition
 * of the numbering, in both directions.
 */
#include "engine/graph/KivBlendOperationClasses.h"

#include "engine/graph/KivBlendColorBurnOperation.h"
#include "engine/graph/KivBlendColorDodgeOperation.h"
#include "engine/graph/KivBlendColorOperation.h"
#include "engine/graph/KivBlendDarkenOperation.h"
#include "engine/graph/KivBlendDarkerColorOperation.h"
#include "engine/graph/KivBlendDifferenceOperation.h"
#include "engine/graph/KivBlendDissolveOperation.h"
#include "engine/graph/KivBlendDivideOperation.h"
#include "engine/graph/KivBlendExclusionOperation.h"
#include "engine/graph/KivBlendHardLightOperation.h"
#include "engine/graph/KivBlendHardMixOperation.h"
#include "engine/graph/KivBlendHueOperation.h"
#include "engine/graph/KivBlendLightenOperation.h"
#include "engine/graph/KivBlendLighterColorOperation.h"
#include "engine/graph/KivBlendLinearBurnOperation.h"
#include "engine/graph/KivBlendLinearDodgeOperation.h"
#include "engine/graph/KivBlendLinearLightOperation.h"
#include "engine/graph/KivBlendLuminosityOperation.h"
#include "engine/graph/KivBlendMultiplyOperation.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivBlendOverlayOperation.h"
#include "engine/graph/KivBlendPinLightOperation.h"
#include "engine/graph/KivBlendSaturationOperation.h"
#include "engine/graph/KivBlendScreenOperation.h"
#include "engine/graph/KivBlendSoftLightOperation.h"
#include "engine/graph/KivBlendSubtractOperation.h"
#include "engine/graph/KivBlendVividLightOperation.h"
#include "engine/graph/KivFullBlendColorBurnOperation.h"
#include "engine/graph/KivFullBlendColorDodgeOperation.h"
#include "engine/graph/KivFullBlendColorOperation.h"
#include "engine/graph/KivFullBlendDarkenOperation.h"
#include "engine/graph/KivFullBlendDarkerColorOperation.h"
#include "engine/graph/KivFullBlendDifferenceOperation.h"
#include "engine/graph/KivFullBlendDissolveOperation.h"
#include "engine/graph/KivFullBlendDivideOperation.h"
#include "engine/graph/KivFullBlendExclusionOperation.h"
#include "engine/graph/KivFullBlendHardLightOperation.h"
#include "engine/graph/KivFullBlendHardMixOperation.h"
#include "engine/graph/KivFullBlendHueOperation.h"
#include "engine/graph/KivFullBlendLightenOperation.h"
#include "engine/graph/KivFullBlendLighterColorOperation.h"
#include "engine/graph/KivFullBlendLinearBurnOperation.h"
#include "engine/graph/KivFullBlendLinearDodgeOperation.h"
#include "engine/graph/KivFullBlendLinearLightOperation.h"
#include "engine/graph/KivFullBlendLuminosityOperation.h"
#include "engine/graph/KivFullBlendMultiplyOperation.h"
#include "engine/graph/KivFullBlendNormalOperation.h"
#include "engine/graph/KivFullBlendOverlayOperation.h"
#include "engine/graph/KivFullBlendPinLightOperation.h"
#include "engine/graph/KivFullBlendSaturationOperation.h"
#include "engine/graph/KivFullBlendScreenOperation.h"
#include "engine/graph/KivFullBlendSoftLightOperation.h"
#include "engine/graph/KivFullBlendSubtractOperation.h"
#include "engine/graph/KivFullBlendVividLightOperation.h"

#include <array>
#include <cstddef>
#include <typeinfo>

namespace {

// Index 0 is blend number 1 (Normal), index 26 number 27.
template <std::size_t N>
KivOperationClassRef classForBlending(const std::array<KivOperationClassRef, N>& table, int blending) {
    // Numbers of 1 and below, and those above the table's size, share the Normal entry at index 0.
    // The rest move down by one: 4 reads index 3, which is Multiply in both tables, and 27 reads
    // index 26, the last. The check must stay ahead of the cast, because a negative value turned
    // into size_t would index far outside the array.
    if (blending < 2 || blending > static_cast<int>(N)) return table[0];
    return table[static_cast<std::size_t>(blending - 1)];
}

}  // namespace

KivOperationClassRef KivBlendOperationClassForBlending(int blending) {
    // Built on the first call and kept from then on. A row's place is its blend number, so two
    // swapped rows still compile but exchange the classes of two modes. A new mode needs a row at
    // the matching place here and in the layer table, and a larger array size in both.
    static const std::array<KivOperationClassRef, 27> table = {
        KivOperationClassRef::of<KivBlendNormalOperation>(),
        KivOperationClassRef::of<KivBlendDissolveOperation>(),
        KivOperationClassRef::of<KivBlendDarkenOperation>(),
        KivOperationClassRef::of<KivBlendMultiplyOperation>(),
        KivOperationClassRef::of<KivBlendColorBurnOperation>(),
        KivOperationClassRef::of<KivBlendLinearBurnOperation>(),
        KivOperationClassRef::of<KivBlendDarkerColorOperation>(),
        KivOperationClassRef::of<KivBlendLightenOperation>(),
        KivOperationClassRef::of<KivBlendScreenOperation>(),
        KivOperationClassRef::of<KivBlendColorDodgeOperation>(),
        KivOperationClassRef::of<KivBlendLinearDodgeOperation>(),
        KivOperationClassRef::of<KivBlendLighterColorOperation>(),
        KivOperationClassRef::of<KivBlendOverlayOperation>(),
        KivOperationClassRef::of<KivBlendSoftLightOperation>(),
        KivOperationClassRef::of<KivBlendHardLightOperation>(),
        KivOperationClassRef::of<KivBlendVividLightOperation>(),
        KivOperationClassRef::of<KivBlendLinearLightOperation>(),
        KivOperationClassRef::of<KivBlendPinLightOperation>(),
        KivOperationClassRef::of<KivBlendHardMixOperation>(),
        KivOperationClassRef::of<KivBlendDifferenceOperation>(),
        KivOperationClassRef::of<KivBlendExclusionOperation>(),
        KivOperationClassRef::of<KivBlendSubtractOperation>(),
        KivOperationClassRef::of<KivBlendDivideOperation>(),
        KivOperationClassRef::of<KivBlendHueOperation>(),
        KivOperationClassRef::of<KivBlendSaturationOperation>(),
        KivOperationClassRef::of<KivBlendColorOperation>(),
        KivOperationClassRef::of<KivBlendLuminosityOperation>(),
    };
    return classForBlending(table, blending);
}

namespace {

// One table serves both the lookup by number and the search by class, so the two cannot drift
// apart. Number 15 gives index 14, HardLight, and an operation of that class is found at index 14
// and reported as 15 again. Out-of-range numbers do not survive the round trip: 0 gives the Normal
// class, which reports 1.
const std::array<KivOperationClassRef, 27>& fullBlendClasses() {
    static const std::array<KivOperationClassRef, 27> table = {
        KivOperationClassRef::of<KivFullBlendNormalOperation>(),
        KivOperationClassRef::of<KivFullBlendDissolveOperation>(),
        KivOperationClassRef::of<KivFullBlendDarkenOperation>(),
        KivOperationClassRef::of<KivFullBlendMultiplyOperation>(),
        KivOperationClassRef::of<KivFullBlendColorBurnOperation>(),
        KivOperationClassRef::of<KivFullBlendLinearBurnOperation>(),
        KivOperationClassRef::of<KivFullBlendDarkerColorOperation>(),
        KivOperationClassRef::of<KivFullBlendLightenOperation>(),
        KivOperationClassRef::of<KivFullBlendScreenOperation>(),
        KivOperationClassRef::of<KivFullBlendColorDodgeOperation>(),
        KivOperationClassRef::of<KivFullBlendLinearDodgeOperation>(),
        KivOperationClassRef::of<KivFullBlendLighterColorOperation>(),
        KivOperationClassRef::of<KivFullBlendOverlayOperation>(),
        KivOperationClassRef::of<KivFullBlendSoftLightOperation>(),
        KivOperationClassRef::of<KivFullBlendHardLightOperation>(),
        KivOperationClassRef::of<KivFullBlendVividLightOperation>(),
        KivOperationClassRef::of<KivFullBlendLinearLightOperation>(),
        KivOperationClassRef::of<KivFullBlendPinLightOperation>(),
        KivOperationClassRef::of<KivFullBlendHardMixOperation>(),
        KivOperationClassRef::of<KivFullBlendDifferenceOperation>(),
        KivOperationClassRef::of<KivFullBlendExclusionOperation>(),
        KivOperationClassRef::of<KivFullBlendSubtractOperation>(),
        KivOperationClassRef::of<KivFullBlendDivideOperation>(),
        KivOperationClassRef::of<KivFullBlendHueOperation>(),
        KivOperationClassRef::of<KivFullBlendSaturationOperation>(),
        KivOperationClassRef::of<KivFullBlendColorOperation>(),
        KivOperationClassRef::of<KivFullBlendLuminosityOperation>(),
    };
    return table;
}

}  // namespace

// Unlike the reverse lookup below, this has no answer for "no mode": an unknown number silently
// becomes Normal.
KivOperationClassRef KivFullBlendOperationClassForBlending(int blending) {
    return classForBlending(fullBlendClasses(), blending);
}

int KivFullBlendBlendingOf(const KivOperation2& operation) {
    // Asked of every node of two inputs for every tile a sample composites.
    // Comparing type_info objects compares the classes' names, all 27 of them
    // for an operation of no mode: each thread remembers the last answers by
    // the address of the operation's type_info, which stands for one class
    // (a class with two such objects is only looked up twice).
    struct Answer {
        // A type_info object lasts until the program ends, so its address can be kept without
        // owning anything.
        const std::type_info* type = nullptr;
        // 0 is a full answer here, meaning a class of no layer mode; whether a slot is in use
        // shows only in its type pointer.
        int blending = 0;
    };
    // Being per thread, the slots need no lock. They start with null types, which never equal the
    // address of a real type_info, so an unused slot cannot match.
    thread_local std::array<Answer, 8> answers{};
    thread_local std::size_t next = 0;
    // Through a reference to a polymorphic class, typeid gives the type of the actual object, so
    // the subclass is identified rather than KivOperation2.
    const std::type_info* const type = &typeid(operation);
    for (const Answer& answer : answers)
        if (answer.type == type) return answer.blending;
    int blending = 0;
    const auto& table = fullBlendClasses();
    // The loop ends at the first match, since a found number is at least 1. An operation of no
    // mode runs through all 27 rows and leaves 0.
    for (std::size_t i = 0; i < table.size() && blending == 0; ++i)
        if (table[i].isClassOf(operation)) blending = int(i) + 1;
    // The 0 of an operation of no mode is stored as well; without that, the longest search would
    // be repeated on every call.
    answers[next] = Answer{type, blending};
    // Slots are overwritten in turn, whether or not they were used lately: after slot 7, (7 + 1) %
    // 8 leads back to slot 0, so a ninth type pushes out the first.
    next = (next + 1) % answers.size();
    return blending;
}
