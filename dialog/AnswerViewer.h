#pragma once
// The answer viewer: a read-only window over an answer file, indented (dialog/AnswerDocument),
// with XML colouring (dialog/XmlHighlighter), line numbers, find (Ctrl+F), copy, and the list of
// the MTOM attachment files saved beside it. Reached from the boxes that end a run; Escape
// closes it.

#include "AnswerDocument.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace plomik {

class CodeView;

// The view holds this many lines at a time; longer answers are shown in parts of this size.
inline constexpr int kViewerPageLines = 10000;

class AnswerViewer : public QDialog {
    Q_OBJECT
public:
    AnswerViewer(const QString& answerFile, QWidget* parent);

    [[nodiscard]] const AnswerDocument& Document() const { return document_; }
    [[nodiscard]] int PageCount() const;
    [[nodiscard]] int CurrentPage() const { return page_; }
    // The lines in the view now, and the number of the first one.
    [[nodiscard]] QString ShownText() const;
    [[nodiscard]] int FirstShownLine() const;

    // Find from the cursor, over every part; false (and a note) when the text is nowhere.
    bool FindText(const QString& text, bool forward = true);

private:
    void BuildWindow();
    void ShowPage(int page);
    void ShowFindBar();
    void CopyAll() const;
    void OpenFolder() const;

    QString answerFile_;
    AnswerDocument document_;
    int page_ = 0;
    CodeView* view_ = nullptr;
    QWidget* findBar_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    QLabel* findNote_ = nullptr;
    QWidget* pageBar_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QPushButton* previousPage_ = nullptr;
    QPushButton* nextPage_ = nullptr;
};

} // namespace plomik
