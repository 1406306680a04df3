#pragma once

#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// The engine never presents anything itself: when it needs an alert, a
// progress alert or a line of information over the canvas it posts a request
// on the default notification centre, and the application serves it. The
// request's dictionary is the notification's object; the user info is empty.
//
//   "KivShowAlertRequest"     {"title", "description"}
//   "KivShowProgressRequest"  {"title", "description", "progressType", "animated", "completion"}
//   "KivHideProgressRequest"  no object
//   "KivInfoBarRequest"       {"text", "autohide"}, or no object to hide the info bar
//
// Requests are posted and served on the main thread.

inline const QString KivShowAlertRequestNotification = QStringLiteral("KivShowAlertRequest");
inline const QString KivShowProgressRequestNotification = QStringLiteral("KivShowProgressRequest");
inline const QString KivHideProgressRequestNotification = QStringLiteral("KivHideProgressRequest");
inline const QString KivInfoBarRequestNotification = QStringLiteral("KivInfoBarRequest");
// Posted by long operations with the completed fraction (0 to 1) as a number
// object; it feeds the bar of a progress alert.
inline const QString KivProgressUpdateNotification = QStringLiteral("MVProgressUpdate");

// What a progress alert carries. Other values are allowed: below 0 the message
// alone, above 2 laid out like 1 and 2 but without accessory.
enum class KivProgressAlertKind : qint32 {
    Information = 0,  // a message with an "OK" button
    Activity = 1,     // an activity indicator
    ProgressBar = 2,  // a bar fed by "MVProgressUpdate"
};

// The completion of a progress request, carried under "completion". Whoever
// serves the request takes the block and runs it once the alert is on screen.
// A block that nobody took when the post returns runs on the main queue's next
// turn, so the completion always runs, with or without an application
// listening. Copies share one block, which is handed out once.
class KivRequestCompletion {
public:
    KivRequestCompletion() = default;
    explicit KivRequestCompletion(std::function<void()> block);

    // The block, the first time; an empty function afterwards.
    std::function<void()> take() const;
    bool isTaken() const;

private:
    struct State {
        std::mutex mutex;
        std::function<void()> block;
        bool taken = false;
    };
    std::shared_ptr<State> state_;
};
Q_DECLARE_METATYPE(KivRequestCompletion)

// Asks for an information alert with an "OK" button. Pass empty texts for none.
void KivRequestShowAlert(const QString& title, const QString& description);
// Asks for a progress alert; `completion` runs once it is on screen (see
// KivRequestCompletion). Long operations start from the completion.
void KivRequestShowProgress(const QString& title, const QString& description, KivProgressAlertKind progressType,
                            bool animated, std::function<void()> completion);
// Asks to hide the newest progress alert.
void KivRequestHideProgress();
// Shows `text` on the info bar; with `autohide` the bar goes a second after the last text.
void KivRequestShowInfoBar(const QString& text, bool autohide);
void KivRequestHideInfoBar();
