#pragma once
// Acts on the modal windows that the code under test opens (a file picker, the main dialog in its
// modal run): polls, bounded in time, and runs the test's action on each one it finds. An action
// that the window ignored (a picker still loading its folder) is repeated a little later, so the
// action must be safe to repeat.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace plomik::test {

template <typename Window> class ModalDriver {
public:
    explicit ModalDriver(std::function<void(Window&)> action, int timeoutMs = 10000)
        : action_(std::move(action)), timeoutMs_(timeoutMs) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        elapsed_.start();
        timer_.start(10);
    }
    [[nodiscard]] bool Acted() const { return acted_; }

private:
    void Poll() {
        if (elapsed_.elapsed() <= timeoutMs_) {
            auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
            if (window != nullptr && (!acted_ || lastAction_.elapsed() > kRetryMs)) {
                acted_ = true;
                lastAction_.start();
                action_(*window);
            }
        } else {
            timer_.stop();
            // Nothing to act on: end whatever modal loop is running so the test fails, not hangs.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    }

    std::function<void(Window&)> action_;
    int timeoutMs_;
    QTimer timer_;
    QElapsedTimer elapsed_;
    QElapsedTimer lastAction_;
    bool acted_ = false;
    static constexpr int kRetryMs = 250;
};

} // namespace plomik::test
