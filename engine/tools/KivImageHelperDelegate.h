#pragma once

class KivImageHelper;

// Told of the drags of the handles it owns (a filter or an adjustment that puts
// handles on the canvas).
class KivImageHelperDelegate {
public:
    virtual ~KivImageHelperDelegate() = default;
    virtual void beginHelper(KivImageHelper& helper) = 0;
    virtual void moveHelper(KivImageHelper& helper) = 0;
    virtual void endHelper(KivImageHelper& helper) = 0;
};
