#pragma once
// Marks the end of a start-up from inside the process: the first time the top-level widget with
// the given title is exposed and painted, one line goes to stdout and the window is closed, so
// the program ends by its own normal path. The benchmark driver reads the line.
//
//   plomik-bench exposed_ns=<N> shown_ns=<N> interfaces=<N> methods=<N> paints=<N>
//
// Times are CLOCK_MONOTONIC, which the driver reads too before it forks the program.

#include <QObject>
#include <QString>

#include <cstdint>

class QWidget;

namespace plomik::bench {

[[nodiscard]] std::int64_t MonotonicNs();

class StartupProbe : public QObject {
public:
    // Installs itself on the application; `requireLists` reports an empty interface or method
    // list as an error instead of a start-up.
    StartupProbe(QString title, bool requireLists);
    ~StartupProbe() override;
    StartupProbe(const StartupProbe&) = delete;
    StartupProbe& operator=(const StartupProbe&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Report(QWidget* window, std::int64_t exposedNs);

    QString title_;
    bool requireLists_;
    bool exposed_ = false;
    int paints_ = 0;
};

} // namespace plomik::bench
