#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace testsupport {

QString sourceDir() {
    const QByteArray fromEnvironment = qgetenv("MORVESSAN_TEST_SOURCE_DIR");
    if (!fromEnvironment.isEmpty()) return QString::fromLocal8Bit(fromEnvironment);
    return QStringLiteral(MORVESSAN_SOURCE_DIR);
}

QString makeTemporaryDirectory() {
    static std::vector<std::unique_ptr<QTemporaryDir>> directories;
    directories.push_back(std::make_unique<QTemporaryDir>());
    return directories.back()->path();
}

}  // namespace testsupport
