#pragma once
// Records every message box that the code under test shows, and closes it with OK, so that tests
// drive the real QMessageBox without a person.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace plomik::test {

struct ShownBox {
    QString caption;
    QByteArray text; // UTF-8, compared byte for byte
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool hadOwner = false;
    bool waitCursor = false; // the wait cursor was on while the box was shown
};

class BoxWatcher : public QObject {
public:
    BoxWatcher() { qApp->installEventFilter(this); }
    ~BoxWatcher() override { qApp->removeEventFilter(this); }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    [[nodiscard]] const std::vector<ShownBox>& Boxes() const { return boxes_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(object)) {
                const QCursor* cursor = QApplication::overrideCursor();
                boxes_.push_back({box->windowTitle(), box->text().toUtf8(), box->icon(),
                                  box->standardButtons(), box->parentWidget() != nullptr,
                                  cursor != nullptr && cursor->shape() == Qt::WaitCursor});
                QPointer<QMessageBox> guarded(box);
                QTimer::singleShot(0, box, [guarded] {
                    if (guarded)
                        guarded->accept();
                });
            }
        }
        return QObject::eventFilter(object, event);
    }

private:
    std::vector<ShownBox> boxes_;
};

} // namespace plomik::test
