#pragma once

#include <QString>

// Tells whether the previous run of the program ended without stopping
// cleanly. A running program keeps a small file in its data folder and
// removes it when it stops; finding the file at start means the last run
// died. Nothing is collected or sent anywhere.
class MVCrashSentinel {
public:
    // The sentinel in the user's data folder for the program.
    static QString defaultPath();

    explicit MVCrashSentinel(QString path = defaultPath());

    // Arms the sentinel for this run; true when the previous run left its own behind.
    bool start();
    // Removes the sentinel: this run ended cleanly.
    void stop();

    QString path() const { return path_; }

private:
    QString path_;
    bool armed_ = false;
};
