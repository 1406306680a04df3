/*
 * Keeps settings in two maps, stored values and registered defaults, and saves only the stored
 * ones as a JSON file. The typed readers go through objectForKey(), which looks in the stored map
 * first, and then convert what they get. A change through setObject() rewrites the whole file
 * while the instance's mutex is held. The shared standard store is created on first use, under a
 * separate mutex.
 */
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace {

// Guards the two variables below. Dropping the instance does not end it for callers that still
// hold the shared pointer.
std::mutex standardMutex;
std::shared_ptr<UserDefaults> standardInstance;
QString standardPath;

}  // namespace

UserDefaults::UserDefaults(QString filePath) : filePath_(std::move(filePath)) { load(); }

QString UserDefaults::defaultStandardUserDefaultsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Morvessan/UserDefaults.json");
}

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
    std::lock_guard<std::mutex> lock(standardMutex);
    if (!standardInstance) {
        standardInstance = std::make_shared<UserDefaults>(standardPath.isEmpty() ? defaultStandardUserDefaultsPath()
                                                                                  : standardPath);
    }
    return standardInstance;
}

void UserDefaults::setStandardUserDefaultsPath(const QString& filePath) {
    std::lock_guard<std::mutex> lock(standardMutex);
    standardPath = filePath;
    standardInstance.reset();
}

void UserDefaults::resetStandardUserDefaults() {
    std::lock_guard<std::mutex> lock(standardMutex);
    standardInstance.reset();
}

void UserDefaults::load() {
    if (filePath_.isEmpty()) return;
    QFile file(filePath_);
    if (!file.exists()) return;
    QJsonParseError parseError{};
    QJsonDocument document;
    // If the file cannot be opened, the document stays null and the file is set aside like one
    // that fails to parse or whose root is not an object.
    if (file.open(QIODevice::ReadOnly)) document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (document.isObject() && parseError.error == QJsonParseError::NoError) {
        stored_ = document.object().toVariantMap();
        return;
    }
    // Keep what cannot be read for whoever wants to look at it; start empty.
    const QString aside = filePath_ + QStringLiteral(".unreadable");
    // QFile::rename() does not overwrite, so an older set-aside file must go first; only the
    // latest is kept.
    QFile::remove(aside);
    QFile::rename(filePath_, aside);
}

// The caller must hold mutex_. A store without a path has nothing to write and reports success.
bool UserDefaults::writeLocked() const {
    if (filePath_.isEmpty()) return true;
    if (!QDir().mkpath(QFileInfo(filePath_).absolutePath())) return false;
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(QJsonObject::fromVariantMap(stored_)).toJson(QJsonDocument::Indented));
    return file.commit();
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writeLocked();
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = stored_.constFind(key); it != stored_.constEnd()) return *it;
    return registered_.value(key);
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (value.isValid() && !value.isNull()) {
        // Store the value as it will read back from the file.
        stored_.insert(key, QJsonValue::fromVariant(value).toVariant());
    } else if (stored_.remove(key) == 0) {
        // Nothing was stored under the key, so the file need not be rewritten.
        return;
    }
    // The result is not passed on. After a failed write the value stays in memory, and the next
    // write covers it, as the whole map is written each time.
    writeLocked();
}

bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0 ||
            text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        // Other texts count by their number: "2" gives true, while "0" and "no" give false.
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok && number != 0;
    }
    return doubleForKey(key) != 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    bool ok = false;
    // Booleans are converted by hand and leave `ok` false, which is why the next line tests the
    // type again.
    const double number = value.typeId() == QMetaType::Bool ? (value.toBool() ? 1.0 : 0.0) : value.toDouble(&ok);
    if (value.typeId() != QMetaType::Bool && (!ok || !std::isfinite(number))) return 0;
    return number;
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    // Integers skip the double, which cannot hold every whole number above 2^53: 9007199254740993
    // would come back as 9007199254740992.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) return value.toLongLong();
    const double number = doubleForKey(key);
    // Casting a double outside the qint64 range is undefined, so values are clamped from 9.2e18, a
    // little below the real limit of about 9.223e18. Within it, -2.7 gives -2.
    if (number >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (number <= -9.2e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(number));
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    // Lists and dictionaries have no text form here and read as empty, like an absent key.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QVariantMap) return {};
    return value.toString();
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        // Takes the same trip through JSON as setObject(), so a value has the same type whichever
        // map it comes from.
        registered_.insert(it.key(), QJsonValue::fromVariant(it.value()).toVariant());
    }
}

QVariantMap UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    QVariantMap merged = registered_;
    // Stored values go in last, so they replace registered ones under the same key.
    for (auto it = stored_.constBegin(); it != stored_.constEnd(); ++it) merged.insert(it.key(), it.value());
    return merged;
}
