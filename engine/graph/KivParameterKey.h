/*
 * Defines one shared string object per parameter name, so that a name can be told by its address
 * as well as by its characters. KivParameterDictionary compares a name with the addresses of ten
 * of these constants before it hashes anything. That relies on inline: the program holds a single
 * object for each constant, whichever source files include the header. A copy of a constant still
 * finds its value by its characters, but without the shortcut.
 */
#pragma once

#include <QString>

// The names of the pixel operations' parameters (KivOperation2::setParameter and
// parameter). Code names a parameter through these constants: a misspelt name then
// fails to build, where a misspelt string would silently read as zero. Operations
// whose shaders read a parameter directly use the same name for the uniform.
namespace KivParameterKey {
// A name without a slot costs ten address comparisons and then the hash lookup, so a new constant
// works without any change to the dictionary. Its text must differ from the others, or two
// constants would share one value.
inline const QString adjustment = QStringLiteral("adjustment");
inline const QString adjustMode = QStringLiteral("adjustMode");
inline const QString applyInputColor = QStringLiteral("applyInputColor");
inline const QString blending = QStringLiteral("blending");
inline const QString blurOrSharpen = QStringLiteral("blurOrSharpen");
inline const QString CGBlendMode = QStringLiteral("CGBlendMode");
inline const QString contiguous = QStringLiteral("contiguous");
inline const QString destHeight = QStringLiteral("destHeight");
inline const QString destWidth = QStringLiteral("destWidth");
inline const QString dissolveSeed = QStringLiteral("dissolveSeed");
inline const QString dither = QStringLiteral("dither");
inline const QString ditherSeed = QStringLiteral("ditherSeed");
// Slot 5. Setting it through another string with the same characters updates the slot too, because
// insert falls back to comparing text; a read through this constant then sees the new value.
inline const QString ditherStrength = QStringLiteral("ditherStrength");
inline const QString edge = QStringLiteral("edge");
inline const QString edgeMode = QStringLiteral("edgeMode");
inline const QString forceOpaqueTop = QStringLiteral("forceOpaqueTop");
inline const QString hardEdges = QStringLiteral("hardEdges");
inline const QString imageHeight = QStringLiteral("imageHeight");
inline const QString imageWidth = QStringLiteral("imageWidth");
// Slot 0. cachedOperation sets this to 1 only when it makes the operation, so a value set later
// stays for the next user of that operation.
inline const QString inputAlpha = QStringLiteral("inputAlpha");
inline const QString inputAlpha2 = QStringLiteral("inputAlpha2");
inline const QString inputColor = QStringLiteral("inputColor");
inline const QString inputTextureHeightDocSpace = QStringLiteral("inputTextureHeightDocSpace");
inline const QString inputTextureWidthDocSpace = QStringLiteral("inputTextureWidthDocSpace");
inline const QString inputTileOriginXDocSpace = QStringLiteral("inputTileOriginXDocSpace");
inline const QString inputTileOriginYDocSpace = QStringLiteral("inputTileOriginYDocSpace");
inline const QString invert = QStringLiteral("invert");
inline const QString layerHeight = QStringLiteral("layerHeight");
inline const QString layerOriginX = QStringLiteral("layerOriginX");
inline const QString layerOriginY = QStringLiteral("layerOriginY");
inline const QString layerWidth = QStringLiteral("layerWidth");
// Slot 1. When 2.0 is set twice, the second insert finds 2.0 in the slot, the bits match, and
// neither the slot nor the hash is written.
inline const QString level = QStringLiteral("level");
inline const QString lockAlpha = QStringLiteral("lockAlpha");
inline const QString maxAlpha = QStringLiteral("maxAlpha");
inline const QString merge = QStringLiteral("merge");
inline const QString patternBlending = QStringLiteral("patternBlending");
inline const QString patternBrightness = QStringLiteral("patternBrightness");
inline const QString patternContrast = QStringLiteral("patternContrast");
inline const QString patternHeight = QStringLiteral("patternHeight");
inline const QString patternInvert = QStringLiteral("patternInvert");
inline const QString patternOpacity = QStringLiteral("patternOpacity");
inline const QString patternScale = QStringLiteral("patternScale");
inline const QString patternWidth = QStringLiteral("patternWidth");
inline const QString phase = QStringLiteral("phase");
inline const QString point1 = QStringLiteral("point1");
inline const QString point2 = QStringLiteral("point2");
inline const QString points = QStringLiteral("points");
inline const QString radius = QStringLiteral("radius");
inline const QString randomSeed = QStringLiteral("randomSeed");
inline const QString rect = QStringLiteral("rect");
inline const QString repeat = QStringLiteral("repeat");
// Slot 3. While the slot is empty, find answers null without looking in the hash, which holds
// because insert and remove change both together.
inline const QString resultMode = QStringLiteral("resultMode");
inline const QString sample = QStringLiteral("sample");
inline const QString scale = QStringLiteral("scale");
inline const QString seedColor = QStringLiteral("seedColor");
inline const QString seedX = QStringLiteral("seedX");
inline const QString seedY = QStringLiteral("seedY");
inline const QString shape = QStringLiteral("shape");
inline const QString spongeMode = QStringLiteral("spongeMode");
inline const QString strength = QStringLiteral("strength");
inline const QString textureHeight = QStringLiteral("textureHeight");
inline const QString textureHeightDocSpace = QStringLiteral("textureHeightDocSpace");
inline const QString textureSize = QStringLiteral("textureSize");
inline const QString textureWidth = QStringLiteral("textureWidth");
inline const QString textureWidthDocSpace = QStringLiteral("textureWidthDocSpace");
inline const QString tileOriginXDocSpace = QStringLiteral("tileOriginXDocSpace");
inline const QString tileOriginYDocSpace = QStringLiteral("tileOriginYDocSpace");
inline const QString tileSize = QStringLiteral("tileSize");
inline const QString tileSizeDocSpace = QStringLiteral("tileSizeDocSpace");
inline const QString tolerance = QStringLiteral("tolerance");
inline const QString wet = QStringLiteral("wet");
// Slots 7 to 9 are this name and the two below. The numbers follow slotNames, not the order of
// this list, so constants can be added here without moving a slot.
inline const QString wetAngle = QStringLiteral("wetAngle");
inline const QString wetScaleX = QStringLiteral("wetScaleX");
inline const QString wetScaleY = QStringLiteral("wetScaleY");
}  // namespace KivParameterKey
