#pragma once
// Drives what the code under test opens for a moment: a context menu (QMenu::exec) and the
// message boxes with a button beyond OK. Each helper polls, bounded in time, from a timer of the
// running event loop.

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace plomik::test {

// Runs `open`, which may show a context menu (in a loop of its own or not); returns the menu's
// entries (separators left out) and, when `choose` names one of them, chooses it as the keyboard
// would; else the menu is closed. No menu: an empty list.
inline QStringList MenuEntries(const std::function<void()>& open, const QString& choose = {}) {
    QStringList entries;
    bool handled = false;
    QTimer timer;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto handle = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || handled) {
            if (elapsed.elapsed() > 5000)
                timer.stop();
            return;
        }
        handled = true;
        timer.stop();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            entries << action->text();
            if (!choose.isEmpty() && action->text() == choose)
                chosen = action;
        }
        if (chosen != nullptr) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    };
    QObject::connect(&timer, &QTimer::timeout, handle);
    timer.start(10);
    open();
    timer.stop();
    handle(); // a menu that open() left showing
    return entries;
}

// Records every message box shown while it lives, with its buttons' texts, and closes each one
// with the button named `press` when it has one, else with OK.
class ActionBoxWatcher : public QObject {
public:
    explicit ActionBoxWatcher(QString press = {}) : press_(std::move(press)) {
        qApp->installEventFilter(this);
    }
    ~ActionBoxWatcher() override { qApp->removeEventFilter(this); }
    ActionBoxWatcher(const ActionBoxWatcher&) = delete;
    ActionBoxWatcher& operator=(const ActionBoxWatcher&) = delete;

    struct Box {
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        QString defaultButton; // the text of the button that Enter presses
        QString escapeButton;  // and of the one that Escape presses
    };
    [[nodiscard]] const std::vector<Box>& Boxes() const { return boxes_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(object);
        if (event->type() != QEvent::Show || box == nullptr)
            return QObject::eventFilter(object, event);
        Box seen{box->text(), box->icon(), {}, {}, {}};
        if (box->defaultButton() != nullptr)
            seen.defaultButton = box->defaultButton()->text();
        if (box->escapeButton() != nullptr)
            seen.escapeButton = box->escapeButton()->text();
        QPointer<QAbstractButton> target;
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text();
            if (!press_.isEmpty() && button->text() == press_)
                target = button;
        }
        boxes_.push_back(seen);
        QPointer<QMessageBox> guarded(box);
        QTimer::singleShot(0, box, [guarded, target] {
            if (target)
                target->click();
            else if (guarded)
                guarded->accept();
        });
        return QObject::eventFilter(object, event);
    }

private:
    QString press_;
    std::vector<Box> boxes_;
};

} // namespace plomik::test
