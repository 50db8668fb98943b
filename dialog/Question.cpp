/*
 * Puts a question with two buttons over `parent` and gives the choice back as a bool.
 */
#include "Question.h"

#include <QMessageBox>
#include <QPushButton>

namespace plomik {

bool Ask(const Question& question, QWidget* parent) {
    QMessageBox box(QMessageBox::Question, question.title, question.text, QMessageBox::NoButton,
                    parent);
    box.setObjectName(question.objectName);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(question.yes, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(question.no, QMessageBox::RejectRole);
    box.setDefaultButton(question.yesByDefault ? yes : no);
    box.setEscapeButton(no);
    box.exec();
    // Escape and closing the box count as `no`, its escape button, so only pressing `yes` gives
    // true.
    return box.clickedButton() == yes;
}

} // namespace plomik
