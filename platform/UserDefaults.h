#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

// A persistent key-value store with a layer of registered defaults.
//
// Reading a key gives the stored value, else the registered default, else
// nothing. Registered defaults live in memory only and are registered anew at
// every start. Setting a key to nothing (an invalid QVariant) removes the stored
// value, so the registered default shows again. Values are what JSON holds:
// booleans, numbers, strings, lists and dictionaries of them.
//
// The store is one JSON file, rewritten safely after every change. A file that
// cannot be read as a store is set aside (renamed with ".unreadable" appended)
// rather than overwritten. Safe to use from any thread.
class UserDefaults {
public:
    // A store kept in `filePath`; an empty path keeps it in memory only.
    explicit UserDefaults(QString filePath);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's store, in the user's configuration directory
    // (or where setStandardUserDefaultsPath() put it).
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    // Where the standard store lives; an empty path restores the default
    // location. Drops the current standard store; for tests.
    static void setStandardUserDefaultsPath(const QString& filePath);
    // Drops the standard store, so that the next access reads the file again
    // with no registered defaults; for tests.
    static void resetStandardUserDefaults();
    static QString defaultStandardUserDefaultsPath();

    QString filePath() const { return filePath_; }

    QVariant objectForKey(const QString& key) const;
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key) { setObject(QVariant(), key); }

    // False when absent; numbers are true when not zero, texts when they read
    // "YES", "true" or a non-zero number.
    bool boolForKey(const QString& key) const;
    void setBool(bool value, const QString& key) { setObject(value, key); }
    // 0 when absent or not a number; fractions are cut towards zero.
    qint64 integerForKey(const QString& key) const;
    void setInteger(qint64 value, const QString& key) { setObject(value, key); }
    // 0 when absent or not a number.
    double doubleForKey(const QString& key) const;
    void setDouble(double value, const QString& key) { setObject(value, key); }
    // Empty when absent; numbers are given as text.
    QString stringForKey(const QString& key) const;

    // Adds `defaults` to the registered defaults (later registrations of a key win).
    void registerDefaults(const QVariantMap& defaults);
    // The registered defaults overlaid with the stored values.
    QVariantMap dictionaryRepresentation() const;

    // Writes the stored values; false when the file could not be written.
    bool synchronize();

private:
    void load();
    bool writeLocked() const;

    const QString filePath_;
    mutable std::mutex mutex_;
    QVariantMap stored_;
    QVariantMap registered_;
};
