#pragma once
// The answer as the viewer shows it, read from its file: indented when it is well-formed XML,
// else as it came, within the bounds of size, line length and depth below; and the MTOM
// attachment files it names. No widgets: the window is dialog/AnswerViewer.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace plomik {

// Answers up to this size are shown; a larger one is named with its size and its folder offered.
inline constexpr std::int64_t kMaxViewedAnswerBytes = std::int64_t{64} * 1024 * 1024;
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

} // namespace plomik
