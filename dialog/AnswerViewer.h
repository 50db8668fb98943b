#pragma once
// The answer viewer: a read-only window over an answer file, indented, with XML colouring, line
// numbers, find (Ctrl+F), copy, and the list of the MTOM attachment files saved beside it.
// Reached from the boxes that end a run; Escape closes it.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace plomik {

class CodeView;

// Answers up to this size are shown; a larger one is named with its size and its folder offered.
inline constexpr std::int64_t kMaxViewedAnswerBytes = std::int64_t{64} * 1024 * 1024;
// The view holds this many lines at a time; longer answers are shown in parts of this size.
inline constexpr int kViewerPageLines = 10000;
// A text longer than this is shown in lines of this many characters.
inline constexpr int kViewerWrapColumn = 2000;
// Lines are indented by two spaces a level up to this level; deeper lines keep that indentation
// and begin with their level ("[úroveň 40] "), so a line's length does not grow with the depth.
inline constexpr int kViewerIndentLevels = 32;
// Elements nested deeper than this are not read as XML: from the first such element on, the
// answer is shown as it came, with a note.
inline constexpr int kViewerMaxDepth = 1000;

// An answer as the viewer shows it.
struct AnswerDocument {
    QStringList lines;
    bool indented = false;   // false: shown as it is (not XML, too large, unreadable)
    QString note;            // why it is shown as it is, or what is missing; empty when all is well
    QStringList attachments; // full paths of the attachment files that exist
};

// Reads the answer file: indented when it is well-formed XML, else as it is. The attachments are
// the files that its xop:Include elements name, found in the answer's folder.
AnswerDocument ReadAnswer(const QString& answerFile);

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
