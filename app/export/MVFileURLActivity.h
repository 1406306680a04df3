#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The base of the actions on one exported file. An action ends once, with
// whether it completed and, when it failed rather than being abandoned, why.
class MVFileURLActivity {
public:
    using Finished = std::function<void(bool completed, const QString& error)>;

    explicit MVFileURLActivity(const QUrl& fileURL) : fileURL_(fileURL) {}
    virtual ~MVFileURLActivity() = default;

    const QUrl& fileURL() const { return fileURL_; }
    virtual QString activityTitle() const = 0;
    virtual QString activityType() const = 0;
    // Whether the file is there to act on.
    bool isFileReachable() const;
    virtual void performActivity(Finished finished) = 0;

private:
    QUrl fileURL_;
};
