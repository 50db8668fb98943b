#pragma once
// The application's wait cursor, shown and removed at most once per object.

#include <QGuiApplication>

namespace plomik {

class WaitCursor {
public:
    WaitCursor() = default;
    ~WaitCursor() { Restore(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void Show() {
        if (shown_)
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        shown_ = true;
    }
    void Restore() {
        if (!shown_)
            return;
        QGuiApplication::restoreOverrideCursor();
        shown_ = false;
    }

private:
    bool shown_ = false;
};

} // namespace plomik
