/*
 * Builds shader source by replacing tags in a loaded text with shared fragments. program loads a
 * text by name and hands it to fill, which works on its own copy, so the loaded text keeps its
 * tags.
 */
#include "engine/graph/KivOperationShaders.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivShaderSource.h"

namespace KivOperationShaders {

const QString& halfPackFunctions() {
    return KivShaderSource::text(QStringLiteral("halfPackFunctions"));
}

const QString& filterLocationFunctions() {
    return KivShaderSource::text(QStringLiteral("filterLocationFunctions"));
}

QString program(const QString& name) {
    return fill(KivShaderSource::text(name));
}

QString fill(QString text) {
    // Each replacement scans the whole text, fragments inserted above included, so a fragment may
    // itself hold tags, but only ones replaced further down.
    text.replace(QStringLiteral("_ONE_INPUT_HEADER_"), KivShaderSource::text(QStringLiteral("oneInputHeader")));
    text.replace(QStringLiteral("_SECOND_INPUT_HEADER_"), KivShaderSource::text(QStringLiteral("secondInputHeader")));
    text.replace(QStringLiteral("_INPUT_1_READ_"), KivShaderSource::text(QStringLiteral("input1Read")));
    text.replace(QStringLiteral("_TWO_INPUT_HEADER_"), KivBlendShaders::twoInputHeader());
    text.replace(QStringLiteral("_BOTTOM_READ_"), KivBlendShaders::bottomRead());
    // The seeded tag first: it holds the other one.
    text.replace(QStringLiteral("_SEEDED_NOISE_FUNCTIONS_"), KivBlendShaders::noiseFunctions(true));
    // Run before the seeded replacement, this would match inside its tag and leave a stray
    // "_SEEDED" in front of the unseeded functions.
    text.replace(QStringLiteral("_NOISE_FUNCTIONS_"), KivBlendShaders::noiseFunctions(false));
    text.replace(QStringLiteral("_DRAW_OVER_FUNCTION_"), KivBlendShaders::drawOverFunction());
    text.replace(QStringLiteral("_DITHER_COVERAGE_FUNCTION_"), KivBlendShaders::ditherCoverageFunction());
    text.replace(QStringLiteral("_TONE_FUNCTIONS_"), KivBlendShaders::toneFunctions());
    return text;
}

}  // namespace KivOperationShaders
