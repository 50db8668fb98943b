/*
 * Runs test cases in a child process and shows their states, times and messages in a table as the
 * results arrive. One QProcess is started twice for a run: Start asks for the list of cases,
 * OnFinished makes rows of it and calls StartRun, and OnOutput then hands the child's JSON lines
 * one at a time to TakeResult. `phase_` decides how output and the child's end are read, and
 * EndRun brings the window back to idle. Entry i of `rows_` is row i of the table, so the two must
 * grow and be cleared together.
 */
#include "TestRunWindow.h"

#include "AddChild.h"
#include "AnswerViewer.h"
#include "MessageBox.h"
#include "SaveFile.h"
#include "Utf8Text.h"
#include "suite/Reports.h"
#include "suite/RunStatus.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace plomik {

namespace {

// Names inside the run's temporary folder. Those of the two reports are also the names offered
// when a report is saved.
constexpr const char* kAnswersFolder = "odpovedi";
constexpr const char* kJUnitFile = "zprava-junit.xml";
constexpr const char* kHtmlFile = "zprava.html";
// What is kept of plomik's standard error, for the message when it ended on its own failure.
constexpr qsizetype kErrorTail = qsizetype{16} * 1024;

// ShowRow lists its texts and BuildWindow its header labels in this order. kColumnCount must stay
// last: it is the table's width and the bound of ShowRow's loop.
enum Column { kCaseColumn, kStateColumn, kTimeColumn, kMessageColumn, kColumnCount };

// The Czech locale is fixed here, so the decimal comma does not depend on the system's language:
// 1.5 gives "1,50 s".
QString Seconds(double seconds) {
    return QLocale(QLocale::Czech).toString(seconds, 'f', 2) + QStringLiteral(" s");
}

// Skipped leaves the switch instead of returning, so the function has a result on every path, for
// a value outside the enumeration too.
CaseState StateOfVerdict(suite::Verdict verdict) {
    switch (verdict) {
    case suite::Verdict::Passed:
        return CaseState::Passed;
    case suite::Verdict::Failed:
        return CaseState::Failed;
    case suite::Verdict::Error:
        return CaseState::Error;
    case suite::Verdict::Skipped:
        break;
    }
    return CaseState::Skipped;
}

// The message column: why it failed (the first unmet expectation), why it could not run or why
// it was skipped.
QString MessageOf(const suite::CaseResult& result) {
    // Only the first mismatch goes into the row; ShowDetails lists them all. The three texts are
    // given to one arg() call, which replaces in a single pass: an expected text that itself
    // contains "%3" stays as it is, where chained calls would fill it in.
    if (!result.mismatches.empty()) {
        const suite::Mismatch& first = result.mismatches.front();
        return QStringLiteral("%1: očekáváno %2, přišlo %3")
            .arg(ToQString(first.what), ToQString(first.expected), ToQString(first.actual));
    }
    return ToQString(result.message);
}

// A push button that Enter in the table does not press.
QPushButton* Button(const QString& text, const QString& name, QWidget& parent) {
    auto* button = AddChild<QPushButton>(parent, text);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The texts serve the table's state column, the details and the message of OpenAnswer. NotRun
// shares the return after the switch.
QString CaseStateText(CaseState state) {
    switch (state) {
    case CaseState::Waiting:
        return QStringLiteral("čeká");
    case CaseState::Running:
        return QStringLiteral("běží");
    case CaseState::Passed:
        return QStringLiteral("prošel");
    case CaseState::Failed:
        return QStringLiteral("selhal");
    case CaseState::Error:
        return QStringLiteral("chyba");
    case CaseState::Skipped:
        return QStringLiteral("přeskočen");
    case CaseState::NotRun:
        break;
    }
    return QStringLiteral("nespuštěn");
}

// The handlers are connected once and serve both starts of `process_`, the listing and the run
// itself. `password` is kept as a function and called when a run starts, so it gives the value of
// that moment; an empty function means no password.
TestRunWindow::TestRunWindow(QString program, std::function<QByteArray()> password, QWidget* parent)
    : QDialog(parent, Qt::Window), program_(std::move(program)), password_(std::move(password)) {
    setObjectName(QStringLiteral("testRunWindow"));
    setWindowTitle(ToQString(kRunTestsTitle));
    setModal(false);
    BuildWindow();
    connect(&process_, &QProcess::readyReadStandardOutput, this, &TestRunWindow::OnOutput);
    // Reading at once keeps the child's error channel drained. The new bytes are added first and
    // the cut comes after, so the newest ones survive: 16000 bytes held and 1000 arriving make
    // 17000, of which the last 16384 stay.
    connect(&process_, &QProcess::readyReadStandardError, this, [this] {
        errorOutput_ += process_.readAllStandardError();
        if (errorOutput_.size() > kErrorTail)
            errorOutput_ = errorOutput_.right(kErrorTail);
    });
    connect(&process_, &QProcess::finished, this, &TestRunWindow::OnFinished);
    // QProcess emits no finished signal for a program that could not be started, so without this
    // handler the window would stay in its running state. A crash is followed by finished and is
    // dealt with in OnFinished.
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            OnFailedToStart();
    });
}

TestRunWindow::~TestRunWindow() {
    // Nothing of this window is reached from the child's last signals.
    process_.disconnect();
    // The body of the destructor runs before the members are destroyed, so the child is ended
    // before the temporary folders it writes to are removed. The wait is bounded at 5000 ms, so
    // that closing cannot hang on it for good.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// Qt takes the tab order from the order in which the widgets are made, so moving a block here also
// moves its place in the keyboard order. The connections come last, when the pointers they use are
// set.
void TestRunWindow::BuildWindow() {
    auto* layout = AddChild<QVBoxLayout>(*this);
    setLayout(layout);

    auto* pathLabel =
        AddChild<QLabel>(*this, QStringLiteral("&Cesta k případu nebo složce se sadou:"));
    path_ = AddChild<QLineEdit>(*this);
    path_->setObjectName(QStringLiteral("testPath"));
    path_->setAccessibleName(QStringLiteral("Cesta k případu nebo složce se sadou"));
    // Sixty times the width of an "x" in the field's own font, so the minimum follows the font
    // size.
    path_->setMinimumWidth(path_->fontMetrics().horizontalAdvance(u'x') * 60);
    pathLabel->setBuddy(path_);
    chooseCase_ = Button(QStringLiteral("Vybrat &případ…"), QStringLiteral("chooseCase"), *this);
    chooseFolder_ =
        Button(QStringLiteral("Vybrat &složku…"), QStringLiteral("chooseFolder"), *this);
    start_ = Button(QStringLiteral("Sp&ustit"), QStringLiteral("startRun"), *this);
    stop_ = Button(QStringLiteral("Zastav&it"), QStringLiteral("stopRun"), *this);
    stop_->setToolTip(QStringLiteral("Běžící případ se dokončí, další už se nespustí."));
    // Stop is of use only while the child runs: Start enables the button, Stop and EndRun disable
    // it again.
    stop_->setEnabled(false);
    auto* pathRow = new QHBoxLayout; // NOLINT(cppcoreguidelines-owning-memory)
    pathRow->addWidget(path_, 1);
    pathRow->addWidget(chooseCase_);
    pathRow->addWidget(chooseFolder_);
    pathRow->addWidget(start_);
    pathRow->addWidget(stop_);
    layout->addWidget(pathLabel);
    layout->addLayout(pathRow);

    auto* tableLabel = AddChild<QLabel>(*this, QStringLiteral("&Výsledky:"));
    table_ = AddChild<QTableWidget>(*this, 0, kColumnCount);
    table_->setObjectName(QStringLiteral("caseTable"));
    table_->setAccessibleName(QStringLiteral("Výsledky případů"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Případ"), QStringLiteral("Stav"),
                                       QStringLiteral("Čas"), QStringLiteral("Zpráva")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the table for the next widget instead of walking through the cells; the
    // arrow keys still move between rows. The details below do the same with setTabChangesFocus.
    table_->setTabKeyNavigation(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumHeight(table_->fontMetrics().height() * 12);
    tableLabel->setBuddy(table_);
    layout->addWidget(tableLabel);
    layout->addWidget(table_, 3);

    progress_ = AddChild<QProgressBar>(*this);
    progress_->setObjectName(QStringLiteral("runProgress"));
    progress_->setAccessibleName(QStringLiteral("Průběh testů"));
    progress_->setFormat(QStringLiteral("%v z %m"));
    // The maximum is 1 although there are no cases yet, because a range of 0 to 0 turns the bar
    // into a busy indicator. ShowProgress keeps to the same minimum.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    status_ =
        AddChild<QLabel>(*this, QStringLiteral("Zvolte případ nebo složku se sadou a spusťte je."));
    status_->setObjectName(QStringLiteral("runStatus"));
    status_->setAccessibleName(QStringLiteral("Stav běhu"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Must come after setTextInteractionFlags, which sets a focus policy of its own for text
    // selectable by keyboard and would undo this one.
    status_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(progress_);
    layout->addWidget(status_);

    auto* detailsLabel = AddChild<QLabel>(*this, QStringLiteral("Po&drobnosti případu:"));
    details_ = AddChild<QPlainTextEdit>(*this);
    details_->setObjectName(QStringLiteral("caseDetails"));
    details_->setAccessibleName(QStringLiteral("Podrobnosti případu"));
    details_->setReadOnly(true);
    details_->setTabChangesFocus(true);
    details_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    detailsLabel->setBuddy(details_);
    layout->addWidget(detailsLabel);
    layout->addWidget(details_, 2);

    openAnswer_ = Button(QStringLiteral("&Otevřít odpověď"), QStringLiteral("openAnswer"), *this);
    openAnswer_->setToolTip(QStringLiteral("Odpověď zvoleného případu v prohlížeči odpovědí "
                                           "(také dvojklik nebo Enter v tabulce)"));
    saveJUnit_ =
        Button(QStringLiteral("Uložit zprávu &JUnit…"), QStringLiteral("saveJUnit"), *this);
    saveHtml_ = Button(QStringLiteral("Uložit zprávu &HTML…"), QStringLiteral("saveHtml"), *this);
    auto* close = Button(QStringLiteral("&Zavřít"), QStringLiteral("closeWindow"), *this);
    // These start disabled and are switched by what there is to open: ShowDetails goes by the
    // selected row's answer, EndRun by the report files found on disk.
    for (QPushButton* button : {openAnswer_, saveJUnit_, saveHtml_})
        button->setEnabled(false);
    auto* buttons = new QHBoxLayout; // NOLINT(cppcoreguidelines-owning-memory)
    buttons->addWidget(openAnswer_);
    buttons->addStretch(1);
    buttons->addWidget(saveJUnit_);
    buttons->addWidget(saveHtml_);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Enter in the path field starts a run through this connection, since no button of the window
    // is a default one. During a run it does nothing, as Start returns at once.
    connect(path_, &QLineEdit::returnPressed, this, &TestRunWindow::Start);
    connect(chooseCase_, &QPushButton::clicked, this, &TestRunWindow::ChooseCase);
    connect(chooseFolder_, &QPushButton::clicked, this, &TestRunWindow::ChooseFolder);
    connect(start_, &QPushButton::clicked, this, &TestRunWindow::Start);
    connect(stop_, &QPushButton::clicked, this, &TestRunWindow::Stop);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &TestRunWindow::ShowDetails);
    connect(table_, &QTableWidget::activated, this, &TestRunWindow::OpenAnswer);
    connect(openAnswer_, &QPushButton::clicked, this, &TestRunWindow::OpenAnswer);
    // The report's path is worked out at the click, not here, because it changes with the run;
    // SaveReport returns on an empty one.
    connect(saveJUnit_, &QPushButton::clicked, this, [this] {
        SaveReport(JUnitReport(), QStringLiteral("Uložit zprávu JUnit"),
                   QString::fromLatin1(kJUnitFile), QStringLiteral("Zprávy JUnit (*.xml)"));
    });
    connect(saveHtml_, &QPushButton::clicked, this, [this] {
        SaveReport(HtmlReport(), QStringLiteral("Uložit zprávu HTML"),
                   QString::fromLatin1(kHtmlFile), QStringLiteral("Stránky HTML (*.html)"));
    });
    connect(close, &QPushButton::clicked, this, &TestRunWindow::reject);
    resize(sizeHint().width(), table_->fontMetrics().height() * 40);
}

void TestRunWindow::SetPath(const QString& path) {
    path_->setText(QDir::toNativeSeparators(path));
}

void TestRunWindow::ChooseCase() {
    QFileDialog picker(nullptr);
    picker.setWindowTitle(QStringLiteral("Vybrat testovací případ"));
    picker.setAcceptMode(QFileDialog::AcceptOpen);
    picker.setFileMode(QFileDialog::ExistingFile);
    picker.setNameFilters(
        {QStringLiteral("Testovací případy (*.toml)"), QStringLiteral("Všechny soubory (*.*)")});
    // The picker opens near the current path: for an existing file "/testy/a.toml" in "/testy",
    // for an existing folder in that folder. With an empty field or a path that does not exist, Qt
    // chooses the place.
    if (const QFileInfo current(path_->text()); !path_->text().isEmpty() && current.exists())
        picker.setDirectory(current.isDir() ? current.absoluteFilePath() : current.absolutePath());
    picker.setWindowModality(Qt::ApplicationModal);
    if (picker.exec() == QDialog::Accepted && !picker.selectedFiles().isEmpty())
        SetPath(picker.selectedFiles().constFirst());
}

void TestRunWindow::ChooseFolder() {
    QFileDialog picker(nullptr);
    picker.setWindowTitle(QStringLiteral("Vybrat složku se sadou"));
    picker.setAcceptMode(QFileDialog::AcceptOpen);
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly);
    if (const QFileInfo current(path_->text()); !path_->text().isEmpty() && current.exists())
        picker.setDirectory(current.isDir() ? current.absoluteFilePath() : current.absolutePath());
    picker.setWindowModality(Qt::ApplicationModal);
    if (picker.exec() == QDialog::Accepted && !picker.selectedFiles().isEmpty())
        SetPath(picker.selectedFiles().constFirst());
}

// The last folder belongs to the newest run. Before the first run there is none, and the empty
// text tells the callers that there is no file.
QString TestRunWindow::RunFile(const QString& name) const {
    return runFolders_.empty() ? QString() : runFolders_.back()->filePath(name);
}

QString TestRunWindow::AnswersFolder() const {
    return RunFile(QString::fromLatin1(kAnswersFolder));
}

// Gives no path during a run, when the file may still be incomplete, nor when the file is not
// there, as after a run that ended in its listing. An empty result thus also means that the save
// button stays disabled.
QString TestRunWindow::JUnitReport() const {
    const QString file = RunFile(QString::fromLatin1(kJUnitFile));
    return !IsRunning() && !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

QString TestRunWindow::HtmlReport() const {
    const QString file = RunFile(QString::fromLatin1(kHtmlFile));
    return !IsRunning() && !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

// The checks come before anything is cleared, so a start that is refused leaves the results of the
// previous run in the window, with its reports and answers.
void TestRunWindow::Start() {
    if (IsRunning())
        return;
    const QString path = path_->text().trimmed();
    if (path.isEmpty()) {
        ShowMessageBox(
            "nejprve zadejte nebo vyberte testovací případ (*.toml) nebo složku se sadou",
            BoxType::Ok);
        return;
    }
    if (!QFileInfo::exists(path)) {
        ShowMessageBox(QStringLiteral("případ ani složka %1 neexistuje").arg(path).toStdString(),
                       BoxType::Ok);
        return;
    }
    if (!QFileInfo(program_).isExecutable()) {
        ShowMessageBox(QStringLiteral("Program plomik, který testy spouští, nebyl nalezen: %1\n\n"
                                      "Patří k tomuto nástroji a má ležet ve stejné složce jako "
                                      "on. Nainstalujte nástroj znovu (balíček brelim-plomik), "
                                      "nebo sestavte i cíl plomik_cli.")
                           .arg(QDir::toNativeSeparators(program_))
                           .toStdString(),
                       BoxType::Ok);
        return;
    }
    // QTemporaryDir removes its folder when it is destroyed. The folders of earlier runs are
    // therefore kept in `runFolders_` and not replaced, so that an answer still open in a viewer
    // does not lose its file when a new run begins.
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid()) {
        ShowMessageBox(QStringLiteral("dočasnou složku pro odpovědi a zprávy nelze vytvořit: %1")
                           .arg(folder->errorString())
                           .toStdString(),
                       BoxType::Ok);
        return;
    }
    runFolders_.push_back(std::move(folder));
    // Rows and table are emptied together, since they share their indexes. The table may signal a
    // changed selection in between; ShowDetails checks the row against `rows_` and then just
    // clears itself.
    rows_.clear();
    table_->setRowCount(0);
    details_->clear();
    pendingOutput_.clear();
    errorOutput_.clear();
    // Must be reset before the listing starts: OnFinished would otherwise take a stop asked in the
    // previous run for one of this run and end it before the first case.
    stopAsked_ = false;
    for (QPushButton* button : {openAnswer_, saveJUnit_, saveHtml_})
        button->setEnabled(false);
    start_->setEnabled(false);
    stop_->setEnabled(true);
    path_->setReadOnly(true);
    status_->setText(QStringLiteral("Zjišťují se případy…"));
    ShowProgress();
    // First the cases as the run will take them, so that each can be shown waiting.
    phase_ = Phase::Listing;
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // The arguments go to the program as a list, without a shell, so spaces in the path need no
    // quoting. The "--" before the path keeps one that begins with a dash, such as "-sada", from
    // being read as an option.
    process_.start(program_, {QStringLiteral("test"), QStringLiteral("--list"),
                              QStringLiteral("--json"), QStringLiteral("--"), path});
    // The listing gets no input; with the channel closed, a read from it meets the end of the
    // input instead of waiting.
    process_.closeWriteChannel();
}

// Reached only from OnFinished after a listing that gave at least one case. The child of the
// listing has ended by then, so the same `process_` can be started again.
void TestRunWindow::StartRun() {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        ShowRow(static_cast<int>(i));
    table_->resizeColumnToContents(kCaseColumn);
    ShowProgress();
    phase_ = Phase::Running;
    const QString path = path_->text().trimmed();
    // The paths lie in the newest run folder, the same ones that JUnitReport and HtmlReport look
    // for once the run has ended.
    QStringList args{QStringLiteral("test"),           QStringLiteral("--json"),
                     QStringLiteral("--keep-answers"), AnswersFolder(),
                     QStringLiteral("--junit"),        RunFile(QString::fromLatin1(kJUnitFile)),
                     QStringLiteral("--html"),         RunFile(QString::fromLatin1(kHtmlFile))};
    // The form's password, through the child's standard input: never on its command line, in a
    // file or in its environment (where one of the tool's own would otherwise be taken).
    QByteArray password = password_ ? password_() : QByteArray();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PLOMIK_PASSWORD"));
    // Takes effect at the next start, so it must stand before it. The setting stays with
    // `process_` and also holds for later listings.
    process_.setProcessEnvironment(environment);
    // The option is passed only when there is something to send, so the child is not told to
    // expect a password from an input that is closed empty.
    if (!password.isEmpty())
        args << QStringLiteral("--password-stdin");
    args << QStringLiteral("--") << path;
    status_->setText(QStringLiteral("Testy běží…"));
    if (!rows_.empty()) {
        // The first listed case is shown as running before any result has come; from then on
        // TakeResult moves the mark.
        rows_.front().state = CaseState::Running;
        ShowRow(0);
    }
    process_.start(program_, args);
    if (!password.isEmpty()) {
        password.append('\n');
        process_.write(password);
        password.fill('\0');
    }
    // QProcess closes the channel only after the bytes already written have been passed on, so the
    // password line is not lost although the child may not have started yet.
    process_.closeWriteChannel();
}

// During the listing `phase_` stays as it is: OnFinished then finds `stopAsked_` set and ends the
// run without starting a case. During the run the phase becomes Stopping, in which results are
// still taken but TakeResult marks no further case as running. A second call changes nothing.
void TestRunWindow::Stop() {
    if (phase_ == Phase::Idle || phase_ == Phase::Stopping)
        return;
    stopAsked_ = true;
    stop_->setEnabled(false);
    if (phase_ == Phase::Listing) {
        process_.kill(); // the listing writes nothing
        return;
    }
    phase_ = Phase::Stopping;
    status_->setText(QStringLiteral("Zastavuje se: běžící případ se dokončí, další už se "
                                    "nespustí…"));
    process_.terminate(); // SIGTERM: plomik ends after the running case and writes its reports
}

// The close button, Escape and the window frame all lead here. QDialog::reject only hides the
// window, so while the object exists the end of the child still reaches OnFinished and the rows
// and reports are completed. When nothing runs, Stop returns at once.
void TestRunWindow::reject() {
    Stop();
    QDialog::reject();
}

// Output comes in pieces that need not end at a line's end, so the unfinished rest waits in
// `pendingOutput_`. If one and a half lines arrive, the first is taken now and the half is
// completed by a later call.
void TestRunWindow::OnOutput() {
    pendingOutput_ += process_.readAllStandardOutput();
    if (phase_ == Phase::Listing)
        return; // read whole when the listing ends
    qsizetype newline = 0;
    while ((newline = pendingOutput_.indexOf('\n')) >= 0) {
        const QByteArray line = pendingOutput_.left(newline);
        pendingOutput_.remove(0, newline + 1);
        if (!line.contains("\"suite\""))
            continue; // plomik's own failure; its message is on standard error
        // One unreadable line costs only its own result: the reason joins the error text and the
        // loop goes on. The exception must not leave this function, which Qt calls as a slot.
        try {
            TakeResult(suite::ResultFromJson(
                std::string_view(line.constData(), static_cast<std::size_t>(line.size()))));
        } catch (const std::exception& error) {
            errorOutput_ += QByteArray("\n") + error.what();
        }
    }
}

void TestRunWindow::TakeResult(const suite::CaseResult& result) {
    const QString suiteName = ToQString(result.suite);
    const QString name = ToQString(result.name);
    // Cases run in the order listed; a case that the listing did not name gets a row of its own.
    int row = -1;
    // Only rows still without a verdict can match. Two cases with the same suite and name
    // therefore fill two rows, the first result going to the upper one, instead of the second
    // overwriting the first.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& candidate = rows_[i];
        if ((candidate.state == CaseState::Waiting || candidate.state == CaseState::Running) &&
            candidate.suite == suiteName && candidate.name == name) {
            row = static_cast<int>(i);
            break;
        }
    }
    if (row < 0) {
        rows_.push_back({suiteName, name, ToQString(result.file), CaseState::Waiting, {}});
        row = static_cast<int>(rows_.size()) - 1;
    }
    rows_[row].result = result;
    rows_[row].state = StateOfVerdict(result.verdict);
    ShowRow(row);
    // The next waiting case is the one running now, unless a stop was asked.
    if (phase_ == Phase::Running) {
        // The first row that is running or waiting decides. After the first of three results the
        // states are passed, waiting, waiting, and the second row becomes running; if a running
        // row is met first, the mark stays where it is.
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i].state == CaseState::Running)
                break;
            if (rows_[i].state == CaseState::Waiting) {
                rows_[i].state = CaseState::Running;
                ShowRow(static_cast<int>(i));
                break;
            }
        }
    }
    ShowProgress();
    // The details are rebuilt only when the user is looking at the row that changed; the selection
    // itself is not moved during a run.
    if (table_->currentRow() == row)
        ShowDetails();
}

// Safe to call again for a row already shown: the cells are made once and later only get new
// texts, so the selection survives. `row` must be an index of `rows_`, otherwise at() throws.
// CaseChanged is emitted last, when the row already shows its new state.
void TestRunWindow::ShowRow(int row) {
    const Row& shown = rows_.at(static_cast<std::size_t>(row));
    if (table_->rowCount() <= row)
        table_->setRowCount(row + 1);
    // A row without a verdict holds only an empty result, whose time and message would say
    // nothing, so both cells stay blank.
    const bool done = shown.state != CaseState::Waiting && shown.state != CaseState::Running &&
                      shown.state != CaseState::NotRun;
    const QStringList texts{shown.suite + u'/' + shown.name, CaseStateText(shown.state),
                            done ? Seconds(shown.result.seconds) : QString(),
                            done ? MessageOf(shown.result) : QString()};
    for (int column = 0; column < kColumnCount; ++column) {
        QTableWidgetItem* item = table_->item(row, column);
        if (item == nullptr) {
            auto owned = std::make_unique<QTableWidgetItem>();
            item = owned.get();
            // setItem takes ownership of the item, hence release(); the plain pointer remains
            // valid for the lines below.
            table_->setItem(row, column, owned.release());
        }
        item->setText(texts.at(column));
        item->setToolTip(column == kMessageColumn ? texts.at(column) : QString());
    }
    table_->item(row, kTimeColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    emit CaseChanged(row);
}

// Counts from the rows anew at each call, so there are no running totals to keep in step. Of ten
// cases with three passed, one failed and one skipped, the bar shows 5 of 10.
void TestRunWindow::ShowProgress() {
    int done = 0;
    int passed = 0;
    int failed = 0;
    int errors = 0;
    int skipped = 0;
    for (const Row& row : rows_) {
        switch (row.state) {
        case CaseState::Passed:
            ++passed;
            break;
        case CaseState::Failed:
            ++failed;
            break;
        case CaseState::Error:
            ++errors;
            break;
        case CaseState::Skipped:
            ++skipped;
            break;
        case CaseState::Waiting:
        case CaseState::Running:
        case CaseState::NotRun:
            // Applies to the loop, not to the switch, and so passes over the ++done below for rows
            // without a verdict.
            continue;
        }
        ++done;
    }
    progress_->setRange(0, std::max<int>(1, static_cast<int>(rows_.size())));
    progress_->setValue(done);
    // Without rows the format is empty, as the bar would otherwise read "0 z 1" from its stand-by
    // range.
    progress_->setFormat(rows_.empty() ? QString() : QStringLiteral("%v z %m"));
    progress_->setToolTip(QStringLiteral("Prošlo: %1, selhalo: %2, chyby: %3, přeskočeno: %4.")
                              .arg(passed)
                              .arg(failed)
                              .arg(errors)
                              .arg(skipped));
}

// Serves a changed selection, a new result for the selected row, OpenAnswer and the end of a run.
// The current row is -1 when nothing is selected.
void TestRunWindow::ShowDetails() {
    const int row = table_->currentRow();
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        details_->clear();
        openAnswer_->setEnabled(false);
        return;
    }
    const Row& shown = rows_.at(static_cast<std::size_t>(row));
    const suite::CaseResult& result = shown.result;
    QString text = QStringLiteral("Případ: %1/%2\nSoubor: %3\nStav: %4")
                       .arg(shown.suite, shown.name, QDir::toNativeSeparators(shown.file),
                            CaseStateText(shown.state));
    if (shown.state != CaseState::Waiting && shown.state != CaseState::Running &&
        shown.state != CaseState::NotRun) {
        text += QStringLiteral("\nČas: %1").arg(Seconds(result.seconds));
        if (result.attempts > 1)
            text += QStringLiteral(", pokusů: %1").arg(result.attempts);
    }
    if (!result.message.empty())
        text += (shown.state == CaseState::Skipped ? QStringLiteral("\nDůvod: ")
                                                   : QStringLiteral("\nZpráva: ")) +
                ToQString(result.message);
    if (!result.mismatches.empty()) {
        text += QStringLiteral("\n\nNesplněná očekávání:");
        for (const suite::Mismatch& mismatch : result.mismatches)
            text += QStringLiteral("\n%1\n  očekáváno: %2\n  přišlo:    %3")
                        .arg(ToQString(mismatch.what), ToQString(mismatch.expected),
                             ToQString(mismatch.actual));
    }
    if (!result.answer.empty())
        text += QStringLiteral("\n\nOdpověď: %1").arg(ToQString(result.answer));
    details_->setPlainText(text);
    // Goes by the path in the result alone; OpenAnswer tests whether the file is there when it is
    // to be opened.
    openAnswer_->setEnabled(!result.answer.empty());
}

void TestRunWindow::OnFinished(int exitCode, QProcess::ExitStatus status) {
    // Takes what is still unread before the end is judged, so that the last results are in the
    // table and its counts. After a listing it only completes `pendingOutput_`.
    OnOutput();
    if (phase_ == Phase::Listing) {
        // Tested before the exit status: a listing killed by Stop did not exit normally and would
        // otherwise be reported as a failure.
        if (stopAsked_) {
            EndRun(QStringLiteral("Zastaveno před prvním případem."));
            return;
        }
        if (status != QProcess::NormalExit || exitCode != 0) {
            EndRun(QStringLiteral("Případy nelze zjistit (plomik skončil se stavem %1): %2")
                       .arg(exitCode)
                       .arg(QString::fromUtf8(errorOutput_).trimmed()));
            return;
        }
        // A line that is not a JSON object gives an empty object and is passed over, as is the
        // empty piece after the last newline.
        for (const QByteArray& line : pendingOutput_.split('\n')) {
            const QJsonObject listed = QJsonDocument::fromJson(line).object();
            if (!listed.contains(QStringLiteral("suite")))
                continue;
            rows_.push_back({listed.value(QStringLiteral("suite")).toString(),
                             listed.value(QStringLiteral("name")).toString(),
                             listed.value(QStringLiteral("file")).toString(),
                             CaseState::Waiting,
                             {}});
        }
        // Without this OnOutput would find the listing's lines in front of the run's first output
        // and take them for results, as they contain "suite" too.
        pendingOutput_.clear();
        if (rows_.empty()) {
            EndRun(QStringLiteral("V zadané cestě není žádný testovací případ (soubor *.toml)."));
            return;
        }
        StartRun();
        return;
    }
    QString said;
    // The order matters: after a crash the exit code says nothing, so the signal comes first. A
    // stop that was asked for is recognised next, also when the code is that of failed or unrun
    // cases. If all cases passed in spite of the stop, the run is told as finished.
    if (status != QProcess::NormalExit)
        said = QStringLiteral("plomik skončil nečekaně (signálem); výsledky výše jsou neúplné.");
    else if (exitCode == suite::kRunStopped ||
             (stopAsked_ && (exitCode == suite::kRunFailed || exitCode == suite::kRunNotRun)))
        said = QStringLiteral("Zastaveno po dokončeném případu; další případy se nespustily.");
    else if (exitCode == suite::kRunPassed)
        said = QStringLiteral("Hotovo: všechny případy prošly.");
    else if (exitCode == suite::kRunFailed || exitCode == suite::kRunNotRun)
        said = QStringLiteral("Hotovo: některé případy selhaly nebo nešly spustit.");
    else
        said = QStringLiteral("plomik test skončil chybou (stav %1): %2")
                   .arg(exitCode)
                   .arg(QString::fromUtf8(errorOutput_).trimmed());
    // The tooltip holds the counts of the last ShowProgress. They remain right after EndRun, which
    // changes only rows without a verdict, and those are not counted.
    EndRun(said + u' ' + progress_->toolTip());
}

// Can come from the listing or from the run, since both start the program; in either case EndRun
// makes the controls usable again.
void TestRunWindow::OnFailedToStart() {
    if (phase_ == Phase::Idle)
        return;
    EndRun(QStringLiteral("Program plomik nelze spustit: %1 (%2)")
               .arg(QDir::toNativeSeparators(program_), process_.errorString()));
}

// A stopped or failed listing, a failed start and the end of the run all arrive here. Rows still
// without a verdict become NotRun, so none is left waiting or running in an idle window. RunEnded
// is emitted last, when the window shows its final state.
void TestRunWindow::EndRun(const QString& status) {
    phase_ = Phase::Idle;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].state == CaseState::Waiting || rows_[i].state == CaseState::Running) {
            rows_[i].state = CaseState::NotRun;
            ShowRow(static_cast<int>(i));
        }
    }
    ShowProgress();
    status_->setText(status);
    start_->setEnabled(true);
    stop_->setEnabled(false);
    path_->setReadOnly(false);
    saveJUnit_->setEnabled(!JUnitReport().isEmpty());
    saveHtml_->setEnabled(!HtmlReport().isEmpty());
    table_->resizeColumnToContents(kCaseColumn);
    // The first case that did not pass, with its detail, unless the user chose one.
    if (table_->currentRow() < 0) {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i].state == CaseState::Failed || rows_[i].state == CaseState::Error) {
                table_->setCurrentCell(static_cast<int>(i), kCaseColumn);
                break;
            }
        }
    }
    // Needed even when the selection did not change, because the selected row may just have become
    // NotRun.
    ShowDetails();
    emit RunEnded();
}

void TestRunWindow::OpenAnswer() {
    const int row = table_->currentRow();
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    const Row& shown = rows_.at(static_cast<std::size_t>(row));
    const QString answer = ToQString(shown.result.answer);
    if (answer.isEmpty() || !QFileInfo(answer).isFile()) {
        ShowMessageBox(QStringLiteral("Případ %1/%2 nemá uloženou odpověď (%3).")
                           .arg(shown.suite, shown.name, CaseStateText(shown.state))
                           .toStdString(),
                       BoxType::OkInformation);
        return;
    }
    ShowDetails(); // what was expected, beside the answer
    // Not modal; this window owns it until it is closed.
    auto viewer = std::make_unique<AnswerViewer>(answer, this);
    AnswerViewer* opened = viewer.release();
    opened->setWindowTitle(opened->windowTitle() + QStringLiteral(" – ") + shown.suite + u'/' +
                           shown.name);
    // Placed 8 pixels to the right of this window, so the table and the expectations stay visible
    // beside the answer.
    opened->move(frameGeometry().topRight() + QPoint(8, 0));
    opened->show();
    opened->raise();
    opened->activateWindow();
}

// Copies the report out of the run's temporary folder, which does not outlast the window.
// `failure` holds the reason from reading or from writing, whichever failed; when it stays empty
// the copy is complete and no box is shown. A cancelled picker also ends without a message.
void TestRunWindow::SaveReport(const QString& report, const QString& title, const QString& name,
                               const QString& filter) {
    if (report.isEmpty())
        return;
    const QString target = AskWhereToSave(
        {.title = title, .filter = filter, .folder = QDir::homePath(), .fileName = name});
    if (target.isEmpty())
        return;
    QFile source(report);
    std::optional<QString> failure;
    if (!source.open(QIODevice::ReadOnly))
        failure = source.errorString();
    else
        failure = WriteWholeFile(target, source.readAll());
    if (failure)
        ShowMessageBox(QStringLiteral("zprávu nelze uložit do souboru %1: %2")
                           .arg(QDir::toNativeSeparators(target), *failure)
                           .toStdString(),
                       BoxType::Ok);
}

} // namespace plomik
