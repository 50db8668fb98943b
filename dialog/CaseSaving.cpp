/*
 * Writes the filled-in form as a test case file and remembers which answer files can be offered
 * with it. SaveFormAsCase checks the form, asks for the place, offers the last answer, has the
 * case text built, and only then writes: the answer first, the case after it. A problem is raised
 * as an error with a Czech text, while a cancelled dialog just returns an empty path. LastAnswers
 * works on its own: Remember records a file's state after a call, and Of gives the file back while
 * that state still holds.
 */
#include "CaseSaving.h"

#include "Exception.h"
#include "MessageBox.h"
#include "Question.h"
#include "SaveFile.h"
#include "Utf8Text.h"
#include "suite/CaseFile.h"
#include "suite/CaseWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace plomik {

namespace {

// QFile::encodeName gives the bytes Qt itself uses for file names, so both kinds of path name the
// same file even with accented letters.
std::filesystem::path PathOf(const QString& file) {
    const QByteArray bytes = QFile::encodeName(file);
    return {std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))};
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Turns the failure text of WriteWholeFile into a raised error, so the code after a call runs only
// when the file was written.
void WriteWhole(const QString& path, const QByteArray& bytes) {
    if (const std::optional<QString> failure = WriteWholeFile(path, bytes))
        RaiseError(QStringLiteral("nepodařilo se zapsat soubor %1: %2")
                       .arg(Native(path), *failure)
                       .toStdString());
}

QString AskForCaseFile(const CaseForm& form, const QString& request) {
    QString folder = QFileInfo(request).absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString fileName = ToQString(form.method);
    // A slash in the method name would be taken as a folder separator: "a/b" is offered as
    // "a_b.toml".
    fileName.replace(u'/', u'_');
    return AskWhereToSave({.title = QStringLiteral("Uložit jako testovací případ"),
                           .filter = QStringLiteral("Testovací případy (*.toml)"),
                           .folder = folder,
                           .fileName = fileName + QStringLiteral(".toml")});
}

// Only asks; the copying is done later by SaveFormAsCase. The new name is shown without its folder
// because it goes beside the case.
bool KeepLastAnswer(QWidget* parent, const QString& answer, const QString& kept) {
    return Ask({.title = QStringLiteral("Uložit jako testovací případ"),
                .text = QStringLiteral("Poslední odpověď této metody (%1) lze uložit k případu "
                                       "jako odpověď, se kterou se každá další odpověď porovná "
                                       "(same_as). Uložit ji jako %2?")
                            .arg(Native(answer), QFileInfo(kept).fileName()),
                .objectName = QStringLiteral("keepAnswerQuestion"),
                .yes = QStringLiteral("&Uložit i odpověď"),
                .no = QStringLiteral("&Bez odpovědi"),
                .yesByDefault = true},
               parent);
}

} // namespace

void LastAnswers::Remember(const std::string& interfaceName, const std::string& method,
                           const QString& answerFile) {
    const QFileInfo info(answerFile);
    // A path that is not a file leaves the earlier entry for this method in place; Of checks that
    // entry again anyway.
    if (!info.isFile())
        return;
    // Replaces the entry of an earlier call of the same method. The absolute path stays valid if
    // the working directory changes.
    answers_[{interfaceName, method}] = {info.absoluteFilePath(), info.size(), info.lastModified()};
}

QString LastAnswers::Of(const std::string& interfaceName, const std::string& method) const {
    const auto found = answers_.find({interfaceName, method});
    if (found == answers_.end())
        return {};
    const QFileInfo info(found->second.file);
    // Both size and time must match: a later run may write an answer of the same length, and then
    // only the time tells them apart.
    if (!info.isFile() || info.size() != found->second.size ||
        info.lastModified() != found->second.modified)
        return {};
    return found->second.file;
}

// Everything that can be refused is checked before the first write, so a form that makes no case
// leaves the disk untouched.
QString SaveFormAsCase(QWidget* parent, const CaseForm& form) {
    if (form.interfaceName.empty() || form.method.empty())
        RaiseError("nejprve vyberte webové rozhraní a metodu");
    const QString request = ToQString(form.requestFile);
    if (request.isEmpty())
        RaiseError(
            "testovací případ potřebuje požadavek: nejprve vyberte soubor se vstupními daty");
    if (!QFileInfo(request).isFile())
        RaiseError(QStringLiteral("soubor se vstupními daty %1 neexistuje; testovací případ "
                                  "potřebuje existující požadavek")
                       .arg(Native(request))
                       .toStdString());
    QString caseFile = AskForCaseFile(form, request);
    if (caseFile.isEmpty())
        return {};
    const QFileInfo caseInfo(caseFile);
    // The suite file holds the parameters shared by its folder; a case saved under that name would
    // take its place.
    if (caseInfo.fileName() == QLatin1String(suite::kSuiteFileName))
        RaiseError(QStringLiteral("název %1 patří souboru sady (společné parametry složky), ne "
                                  "případu; zvolte jiný název")
                       .arg(QLatin1String(suite::kSuiteFileName))
                       .toStdString());
    // Stays empty when there is no last answer or the user declines it. The same_as entry, the
    // copying and the closing message all depend on it.
    QString kept;
    if (!form.lastAnswer.isEmpty()) {
        // completeBaseName drops only the last suffix, so "a.b.toml" gives "a.b-odpoved.xml".
        const QString offered = caseInfo.absoluteDir().filePath(caseInfo.completeBaseName() +
                                                                QStringLiteral("-odpoved.xml"));
        if (KeepLastAnswer(parent, form.lastAnswer, offered))
            kept = offered;
    }

    suite::CaseDraft draft;
    draft.file = PathOf(caseInfo.absoluteFilePath());
    draft.interfaceName = form.interfaceName;
    draft.method = form.method;
    draft.request = PathOf(QFileInfo(request).absoluteFilePath());
    draft.parameters = form.parameters;
    if (!kept.isEmpty())
        draft.sameAs = PathOf(kept);
    suite::WrittenCase written;
    // The text is built before anything is written; a failure here gets a prefix saying that the
    // case could not be put together.
    try {
        written = suite::CaseFileText(draft);
    } catch (const std::exception& error) {
        RaiseError(std::string("testovací případ nelze sestavit: ") + error.what());
    }

    // The answer first: a case never names a file that is not there.
    if (!kept.isEmpty()) {
        QFile answer(form.lastAnswer);
        if (!answer.open(QIODevice::ReadOnly))
            RaiseError(QStringLiteral("odpověď %1 nelze přečíst: %2")
                           .arg(Native(form.lastAnswer), answer.errorString())
                           .toStdString());
        // The answer is read whole into memory before the target file is written.
        WriteWhole(kept, answer.readAll());
    }
    WriteWhole(caseFile, QByteArray::fromStdString(written.text));

    QString said =
        QStringLiteral("Testovací případ byl uložen do souboru %1.").arg(Native(caseFile));
    if (!kept.isEmpty())
        said += QStringLiteral("\nOdpověď k porovnání: %1.").arg(Native(kept));
    // The saved address differs from the one in the form, so the user is told for each such
    // parameter.
    for (const std::string& name : written.withoutPassword)
        said +=
            QStringLiteral("\nAdresa v parametru %1 obsahovala heslo; do případu se uložila bez "
                           "něj.")
                .arg(ToQString(name));
    said += QStringLiteral("\nHeslo se do případu neukládá; plomik test ho čte z proměnné "
                           "prostředí PLOMIK_PASSWORD nebo ze vstupu (--password-stdin).");
    ShowMessageBox(said.toStdString(), BoxType::OkInformation);
    return caseFile;
}

} // namespace plomik
