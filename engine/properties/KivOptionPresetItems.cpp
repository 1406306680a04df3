/*
 * Defines the descriptor of each option item class and finds one by name, both generated from the
 * list KIV_OPTION_PRESET_ITEMS.
 */
#include "engine/properties/KivOptionPresetItems.h"

// Built at the first call and then shared; KivPresetKeyNumberItem's descriptor is passed as the
// parent.
#define KIV_DEFINE_OPTION_PRESET_ITEM(Class, property)                                                          \
    const KivPresetItemClass& Class::itemClass() {                                                              \
        static const KivPresetItemClass c(QStringLiteral(#Class), [] { return make<Class>(); },                 \
                                          &KivPresetKeyNumberItem::itemClass());                                \
        return c;                                                                                               \
    }

KIV_OPTION_PRESET_ITEMS(KIV_DEFINE_OPTION_PRESET_ITEM)

const KivPresetItemClass* KivOptionPresetItems::itemClassNamed(const QString& name) {
// Expands to one comparison a class, in list order; the name must match exactly, case included.
#define KIV_MATCH_OPTION_PRESET_ITEM(Class, property) \
    if (name == QLatin1String(#Class)) return &Class::itemClass();
    KIV_OPTION_PRESET_ITEMS(KIV_MATCH_OPTION_PRESET_ITEM)
#undef KIV_MATCH_OPTION_PRESET_ITEM
    return nullptr;
}
