#pragma once
// "Spustit testy…": a window beside the form that runs a case file or a suite folder with the
// plomik program (`plomik test --json` as a child process, so the dialog never waits), a table
// of the cases with their state, time and message, a progress bar, "Zastavit" (SIGTERM: plomik
// ends after the running case), the answer of a case in the answer viewer beside what was
// expected, and the JUnit and HTML reports to save.

#include "suite/Model.h"

#include <QDialog>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTemporaryDir;

namespace plomik {

inline constexpr std::string_view kRunTestsEntry = "Spustit testy…";
inline constexpr std::string_view kRunTestsTitle = "Spustit testy";

// The state of a case in the table.
enum class CaseState { Waiting, Running, Passed, Failed, Error, Skipped, NotRun };
// Its Czech word: čeká, běží, prošel, selhal, chyba, přeskočen, nespuštěn.
QString CaseStateText(CaseState state);

class TestRunWindow : public QDialog {
    Q_OBJECT
public:
    // `program` is the plomik executable; `password` gives the password when a run starts (the
    // form's, handed to plomik through its standard input).
    TestRunWindow(QString program, std::function<QByteArray()> password, QWidget* parent);
    ~TestRunWindow() override;
    TestRunWindow(const TestRunWindow&) = delete;
    TestRunWindow& operator=(const TestRunWindow&) = delete;

    void SetPath(const QString& path);
    // As "Spustit" and "Zastavit".
    void Start();
    void Stop();
    [[nodiscard]] bool IsRunning() const { return phase_ != Phase::Idle; }

    // What the table shows of each case, in the order of the run.
    [[nodiscard]] int CaseCount() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] CaseState StateOf(int row) const { return rows_.at(row).state; }
    // The reports of the last run, in this window's temporary folder; empty before one ended.
    [[nodiscard]] QString JUnitReport() const;
    [[nodiscard]] QString HtmlReport() const;
    // Where the answers of the last run go: <folder>/<suite>/<case>/odpoved.xml.
    [[nodiscard]] QString AnswersFolder() const;

signals:
    // A row changed its state; the run ended (also when it could not start).
    void CaseChanged(int row);
    void RunEnded();

public:
    void reject() override; // Escape and the window's close: a running run is stopped first

private:
    enum class Phase { Idle, Listing, Running, Stopping };
    struct Row {
        QString suite;
        QString name;
        QString file;
        CaseState state = CaseState::Waiting;
        suite::CaseResult result;
    };

    void BuildWindow();
    void ChooseCase();
    void ChooseFolder();
    void StartRun();
    void OnOutput();
    void OnFinished(int exitCode, QProcess::ExitStatus status);
    void OnFailedToStart();
    void TakeResult(const suite::CaseResult& result);
    void ShowRow(int row);
    void ShowDetails();
    void ShowProgress();
    void EndRun(const QString& status);
    void OpenAnswer();
    void SaveReport(const QString& report, const QString& title, const QString& name,
                    const QString& filter);
    [[nodiscard]] QString RunFile(const QString& name) const;

    QString program_;
    std::function<QByteArray()> password_;
    Phase phase_ = Phase::Idle;
    bool stopAsked_ = false;
    QProcess process_;
    QByteArray pendingOutput_;
    QByteArray errorOutput_;
    std::vector<Row> rows_;
    // One folder per run (answers, reports), kept while the window lives so that an answer shown
    // from an earlier run stays readable.
    std::vector<std::unique_ptr<QTemporaryDir>> runFolders_;

    QLineEdit* path_ = nullptr;
    QPushButton* chooseCase_ = nullptr;
    QPushButton* chooseFolder_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* openAnswer_ = nullptr;
    QPushButton* saveJUnit_ = nullptr;
    QPushButton* saveHtml_ = nullptr;
};

} // namespace plomik
