/*
 * Helpers that give tests their source tree and scratch folders, and that manage GL driver modules
 * and the shader cache.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <memory>
#include <vector>

namespace testsupport {

QString sourceDir() {
    // The environment variable wins over the path compiled in, so a built test can run against a
    // tree elsewhere.
    const QByteArray fromEnvironment = qgetenv("MORVESSAN_TEST_SOURCE_DIR");
    if (!fromEnvironment.isEmpty()) return QString::fromLocal8Bit(fromEnvironment);
    return QStringLiteral(MORVESSAN_SOURCE_DIR);
}

QString makeTemporaryDirectory() {
    // Owns the directories: destroying this list at program exit deletes them from disk.
    static std::vector<std::unique_ptr<QTemporaryDir>> directories;
    directories.push_back(std::make_unique<QTemporaryDir>());
    return directories.back()->path();
}

void keepGLDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD loads nothing new; together with RTLD_NODELETE it pins a module that is
            // already loaded.
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero continues the walk, so every matching module is reached.
            return 0;
        },
        nullptr);
}

void shareGLShaderCache(QProcessEnvironment& environment) {
    // Mesa keeps its store in "mesa_shader_cache" under this folder, by default
    // under the user's cache folder, which a fresh home would leave empty.
    static const QString Variable = QStringLiteral("MESA_SHADER_CACHE_DIR");
    if (environment.contains(Variable)) return;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) environment.insert(Variable, cache);
}

}  // namespace testsupport
