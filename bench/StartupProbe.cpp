/*
 * Watches every event of the application until the window with the wanted title is first exposed,
 * then reports and closes it. The first matching expose sets a flag and queues the report; from
 * then on the filter only counts paints. Events are passed on in each case, so the measured
 * program behaves as usual.
 */
#include "StartupProbe.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace plomik::bench {

namespace {

// A missing list counts as 0, so it fails the required-lists check like an empty one.
int CountOf(const QWidget& window, const char* name) {
    const auto* list = window.findChild<QComboBox*>(QString::fromLatin1(name));
    return list != nullptr ? list->count() : 0;
}

// Expose events go to the QWindow, while the title and the child lists belong to the QWidget, so
// the widget is looked up by its handle.
QWidget* TopLevelOf(const QWindow& window) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == &window)
            return widget;
    return nullptr;
}

} // namespace

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

StartupProbe::StartupProbe(QString title, bool requireLists)
    : title_(std::move(title)), requireLists_(requireLists) {
    QCoreApplication::instance()->installEventFilter(this);
}

StartupProbe::~StartupProbe() {
    if (auto* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool StartupProbe::eventFilter(QObject* watched, QEvent* event) {
    if (exposed_) {
        if (event->type() == QEvent::Paint)
            ++paints_;
        return false;
    }
    if (event->type() != QEvent::Expose)
        return false;
    const auto* window = qobject_cast<QWindow*>(watched);
    // An expose event is also sent when a window becomes hidden, hence the second test.
    if (window == nullptr || !window->isExposed())
        return false;
    QWidget* widget = TopLevelOf(*window);
    if (widget == nullptr || widget->windowTitle() != title_)
        return false;
    // Set before the report is queued, so later exposes cannot queue another.
    exposed_ = true;
    const std::int64_t exposedNs = MonotonicNs();
    // The expose is painted and flushed while it is delivered; a queued call runs after that.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(widget), exposedNs] {
        // The pointer is null if the window was destroyed before the queued call ran.
        if (target)
            Report(target, exposedNs);
    });
    return false;
}

void StartupProbe::Report(QWidget* window, std::int64_t exposedNs) {
    const std::int64_t shownNs = MonotonicNs();
    const int interfaces = CountOf(*window, "IDC_INTERFACE");
    const int methods = CountOf(*window, "IDC_METHOD");
    if (requireLists_ && (interfaces == 0 || methods == 0))
        std::printf("plomik-bench error=lists-empty interfaces=%d methods=%d\n", interfaces,
                    methods);
    else
        std::printf("plomik-bench exposed_ns=%lld shown_ns=%lld interfaces=%d methods=%d "
                    "paints=%d\n",
                    static_cast<long long>(exposedNs), static_cast<long long>(shownNs), interfaces,
                    methods, paints_);
    // Stdout is fully buffered on a pipe; without the flush the reader would get the line only at
    // exit.
    std::fflush(stdout);
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

} // namespace plomik::bench
