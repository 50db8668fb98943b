#pragma once
// "Uložit jako testovací případ…": the form written as a case file of plomik test (docs/tests.md),
// with the expectation that the call succeeds and, when this method's last answer is at hand, the
// offer to keep it beside the case as the answer to compare with. The password never goes there.

#include <QDateTime>
#include <QString>

#include <map>
#include <string>
#include <utility>

class QWidget;

namespace plomik {

inline constexpr std::string_view kSaveCaseEntry = "Uložit jako testovací případ…";

// The output files of the last successful call of each interface and method in this session,
// offered only while the file is as that call left it (no later run or edit changed it).
class LastAnswers {
public:
    void Remember(const std::string& interfaceName, const std::string& method,
                  const QString& answerFile);
    // The answer file, or empty when there is none or it changed since.
    [[nodiscard]] QString Of(const std::string& interfaceName, const std::string& method) const;

private:
    struct Answer {
        QString file;
        qint64 size = 0;
        QDateTime modified;
    };
    std::map<std::pair<std::string, std::string>, Answer> answers_;
};

// What the form gives a case.
struct CaseForm {
    std::string interfaceName;
    std::string method;
    std::string requestFile;
    // Every parameter by the contract's name, as a run would set it (the password left out by
    // the writer in any case).
    std::map<std::string, std::string> parameters;
    QString lastAnswer; // this method's last answer; empty when there is none
};

// Asks where to save (a save dialog in the request file's folder, "<method>.toml"), and, with a
// last answer, whether to keep it as "<case>-odpoved.xml" beside the case; then writes both
// whole. Returns the case file, empty when the user cancelled. Raises with a Czech text for a
// form that makes no case (no method, no request file) and for a file that cannot be written.
QString SaveFormAsCase(QWidget* parent, const CaseForm& form);

} // namespace plomik
