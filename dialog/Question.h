#pragma once
// A question of the dialog's windows with two answers: a modal box of plain text (the texts it
// shows come from elsewhere, a server's addresses among them), Escape for the second answer.

#include <QString>

class QWidget;

namespace plomik {

struct Question {
    QString title;
    QString text;
    QString objectName; // by which the box is found (tests, accessibility)
    QString yes;        // the answer that goes ahead
    QString no;
    bool yesByDefault = false; // the button that Enter presses
};

// Asks over `parent` and waits; true when the user chose `yes`.
bool Ask(const Question& question, QWidget* parent);

} // namespace plomik
