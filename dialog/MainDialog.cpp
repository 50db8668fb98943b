/*
 * Runs a fixed-size Qt form for calling web service methods: a table gives the controls, and each
 * user action becomes calls on the bound library. Widgets are found by control ID, and ReadText,
 * SetText, CheckState and their siblings are also the view through which the stored settings are
 * read and written. Choosing an interface refills the method list, loads that interface's settings
 * and then the method's. Runs, imports and saved test cases take their parameters from one source
 * table. OnInitDialog must follow the constructor, since it binds the list pointers and fills the
 * lists.
 */
#include "MainDialog.h"

#include "AddChild.h"
#include "AddServiceDialog.h"
#include "AnswerViewer.h"
#include "AppIcon.h"
#include "CaseSaving.h"
#include "ControlTable.h"
#include "DialogUnits.h"
#include "ExclusiveBoxAccessible.h"
#include "MessageBox.h"
#include "ProxyBinding.h"
#include "RunStep.h"
#include "SaveFile.h"
#include "SettingsTable.h"
#include "TestRunWindow.h"
#include "Utf8Text.h"
#include "WaitCursor.h"
#include "base/CatalogueReport.h"
#include "base/TextCut.h"
#include "quendarix/QuendarixParameters.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <array>
#include <memory>

namespace plomik {

namespace {

constexpr int kDialogFontPoints = 8;

// Adds an item where a sorted list keeps it: after every item that does not sort after it,
// without regard to case.
void AddSorted(QComboBox& list, const QString& item) {
    // The scan stops at the first item that sorts after the new one, so names equal but for case
    // keep the order in which they came: adding "beta" to "alfa", "Beta", "gama" passes two items
    // and inserts at 2. An empty list gives index 0.
    int index = 0;
    while (index < list.count() &&
           QString::compare(list.itemText(index), item, Qt::CaseInsensitive) <= 0)
        ++index;
    list.insertItem(index, item);
}

// Where the value of each parameter of a run comes from, in the contract's order
// (kParameterNames), which gives the names and the order in which they are set.
enum class Source { Empty, Field, PasswordSecurity, Switch, SecurityProtocol };
// `id` names the control to read for Field, Switch and SecurityProtocol. Rows of the other kinds
// hold 0, because their value is empty or worked out from several boxes.
struct RunSource {
    quendarix::Param param;
    Source source;
    int id;
};
using quendarix::Param;
// OnRunService and ImportOnce use the numeric value of a Param as the row index, while OnSaveCase
// counts rows, so the enumerators must count from 0 in this same order. A new parameter needs its
// row here at the same place as in kParameterNames.
constexpr std::array<RunSource, quendarix::kParameterNames.size()> kRunSources{{
    {Param::RequestData, Source::Empty, 0},
    {Param::TicketData, Source::Empty, 0},
    {Param::Method, Source::Field, IDC_METHOD},
    {Param::Url, Source::Field, IDC_URL},
    {Param::User, Source::Field, IDC_LOGIN},
    {Param::Pwd, Source::Field, IDC_PASSWORD},
    {Param::InputFile, Source::Field, IDC_REQUEST_FILE},
    {Param::OutputFile, Source::Field, IDC_RESPONSE_FILE},
    {Param::TicketFile, Source::Field, IDC_TICKET_FILE},
    {Param::RequestBinaryFile, Source::Field, IDC_BINARY_FILE},
    {Param::CertificateFile, Source::Field, IDC_CERTIFICATE_FILE},
    {Param::CertificateThumbprint, Source::Field, IDC_CERTIFICATE_THUMBPRINT},
    {Param::Timeout, Source::Field, IDC_TIMEOUT},
    {Param::Proxy, Source::Field, IDC_PROXY},
    {Param::MaxMessageSize, Source::Field, IDC_MAX_MESSAGE_SIZE},
    {Param::PasswordSecurity, Source::PasswordSecurity, 0},
    {Param::AllowUnstrustedSslCertificate, Source::Switch, IDC_UNTRUSTED_SSL},
    {Param::UseMtom, Source::Switch, IDC_USE_MTOM},
    {Param::UseMtomFiles, Source::Switch, IDC_USE_MTOM_FILES},
    {Param::SecurityProtocol, Source::SecurityProtocol, IDC_SECURITY_PROTOCOL},
}};
// Compares the two tables row by row while compiling. The array type alone would accept too few
// rows and fill the rest with zeros; such a row then differs from its name's row and stops the
// build.
constexpr bool EveryParameterHasItsSource() {
    for (std::size_t i = 0; i < kRunSources.size(); ++i) {
        if (kRunSources[i].param != quendarix::kParameterNames[i].param)
            return false;
    }
    return true;
}
static_assert(EveryParameterHasItsSource(), "kRunSources must follow kParameterNames row by row");

// The fields a run reads, in reading order, before any parameter is set.
constexpr std::array<int, 13> kRunFields{
    IDC_METHOD,
    IDC_URL,
    IDC_LOGIN,
    IDC_PASSWORD,
    IDC_REQUEST_FILE,
    IDC_RESPONSE_FILE,
    IDC_TICKET_FILE,
    IDC_BINARY_FILE,
    IDC_CERTIFICATE_FILE,
    IDC_CERTIFICATE_THUMBPRINT,
    IDC_PROXY,
    IDC_TIMEOUT,
    IDC_MAX_MESSAGE_SIZE,
};

// The default entry stands first because ApplyInterfaceDefaults selects item 0. The other texts
// are themselves the values sent, so "Tls12" goes to the library as "Tls12", while the default
// entry is sent as an empty value.
constexpr std::array<std::string_view, 6> kSecurityProtocols{kDefaultProtocol, "Ssl3",  "Tls",
                                                             "Tls11",          "Tls12", "Tls13"};

// The pickers: the type's own files are offered first, all files second.
constexpr std::string_view kAllFiles = "Všechny soubory (*.*)";
// The request, response and ticket fields share the XML filter through the default case.
// CreateTemplate uses the request's filter for its save dialog too.
constexpr std::string_view FilterFor(int targetId) {
    switch (targetId) {
    case IDC_BINARY_FILE:
        return "P7S soubory (*.p7s)";
    case IDC_CERTIFICATE_FILE:
        return "PFX soubory (*.pfx)";
    default:
        return "XML soubory (*.xml)";
    }
}
constexpr bool IsPickerTarget(int id) {
    return id == IDC_BINARY_FILE || id == IDC_REQUEST_FILE || id == IDC_RESPONSE_FILE ||
           id == IDC_TICKET_FILE || id == IDC_CERTIFICATE_FILE;
}
// Counted in UTF-8 bytes, not characters, and the limit itself is excluded: BrowseForFile accepts
// at most 1023 bytes.
constexpr std::size_t kPickerPathCapacity = 1024;

// What assistive technology calls the "..." buttons.
struct BrowseName {
    int id;
    std::string_view name;
};
constexpr std::array<BrowseName, 5> kBrowseNames{{
    {IDC_BROWSE_REQUEST_FILE, "Vybrat soubor se vstupními daty"},
    {IDC_BROWSE_RESPONSE_FILE, "Vybrat soubor s výstupními daty"},
    {IDC_BROWSE_TICKET_FILE, "Vybrat soubor se vstupenkou"},
    {IDC_BROWSE_BINARY_FILE, "Vybrat soubor s binárními daty"},
    {IDC_BROWSE_CERTIFICATE_FILE, "Vybrat soubor s certifikátem"},
}};

// The parameters that an import of a service takes from the form: those of the transfer.
// Attempts of one import that may each ask about further documents on other servers.
constexpr int kMaxImportAttempts = 16;

// ImportOnce sets these in this order. The service's address is not among them, since it is passed
// as an argument of the import call and not as the Url parameter.
constexpr std::array<quendarix::Param, 8> kImportParameters{
    Param::User,
    Param::Pwd,
    Param::CertificateFile,
    Param::CertificateThumbprint,
    Param::Timeout,
    Param::Proxy,
    Param::AllowUnstrustedSslCertificate,
    Param::SecurityProtocol,
};

constexpr std::string_view kChooseMethodFirst = "nejprve vyberte webové rozhraní a metodu";
constexpr std::string_view kPathTooLong =
    "cesta k souboru je příliš dlouhá (pole pojme nejvýše 254 bajtů)";

// The skipped files of the library's catalogue report, as the mark shows them; empty when
// nothing was skipped.
QString SkippedFilesTextOf(const std::string& report) {
    // An entry takes one of three shapes: file, line and reason when the line is above 0; file and
    // reason when just the file is known; the bare reason otherwise. The texts are filled in by a
    // single arg call, so a "%2" inside a file name is not mistaken for a placeholder.
    QStringList entries;
    for (const base::SkippedFile& skipped : base::ReadCatalogueReport(report)) {
        const QString file = ToQString(skipped.file);
        const QString reason = ToQString(skipped.reason);
        if (skipped.line > 0)
            entries << QStringLiteral("%1, řádek %2: %3")
                           .arg(file, QString::number(skipped.line), reason);
        else if (!file.isEmpty())
            entries << QStringLiteral("%1: %2").arg(file, reason);
        else
            entries << reason;
    }
    if (entries.isEmpty())
        return {};
    return QStringLiteral("Tyto soubory služeb byly přeskočeny, protože je nelze přečíst:\n\n") +
           entries.join(u'\n');
}

} // namespace

// Returns views into `list`, so the text behind it must outlive the result. Empty parts are
// dropped and spaces are kept: "a,,b," gives "a" and "b", and an empty text gives no names.
std::vector<std::string_view> SplitList(std::string_view list) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Creates and connects the widgets but leaves the lists empty; OnInitDialog fills them.
// CustomizeWindowHint replaces the default set of title bar hints, so the window gets minimise and
// close buttons but no maximise button, in keeping with the fixed size set in BuildControls.
MainDialog::MainDialog(ProxyBinding& binding, std::future<QList<QImage>> iconImages)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      binding_(binding), iconImages_(std::move(iconImages)) {
    setWindowTitle(ToQString(kMainDialogTitle));
    // The classic shell dialog font: the desktop's own face at 8 points.
    dialogFont_ = font();
    dialogFont_.setPointSize(kDialogFontPoints);
    setFont(dialogFont_);
    // Installed once for the process; a second install is ignored.
    QAccessible::installFactory(&ExclusiveBoxAccessibleFactory);
    // The font must be set before this call, because the positions and sizes are computed from its
    // measurements. ConnectHandlers comes last, as it looks up the widgets registered here.
    BuildControls();
    ConnectHandlers();
}

// Makes one widget for each table row, places it and registers it by ID. Qt's default tab order
// follows the order of creation, so moving a row in the table also moves its control in the
// keyboard order.
void MainDialog::BuildControls() {
    const DialogBaseUnits base = BaseUnitsOf(dialogFont_);
    const QRect size = DialogUnitsToPixels(base, 0, 0, kDialogWidthUnits, kDialogHeightUnits);
    setFixedSize(size.width(), size.height());
    const int editHeight = DialogUnitsToPixels(base, 0, 0, 0, 12).height();

    std::vector<QLabel*> labels;
    for (const ControlRow& row : kControls) {
        QRect rect = DialogUnitsToPixels(base, row.x, row.y, row.width, row.height);
        const QString caption = ToQString(row.caption);
        QWidget* widget = nullptr;
        switch (row.kind) {
        case ControlKind::DefaultButton:
        case ControlKind::Button: {
            auto* button = AddChild<QPushButton>(*this, caption);
            button->setDefault(row.kind == ControlKind::DefaultButton);
            widget = button;
            break;
        }
        case ControlKind::SortedList:
        case ControlKind::List: {
            auto* list = AddChild<QComboBox>(*this);
            // Must be computed while `rect` still has the opened height, which the next statement
            // replaces. With an edit height of 20 pixels and an opened height of 120, the list
            // shows (120 - 20) / 20 = 5 items; a very low row still shows one.
            list->setMaxVisibleItems(std::max(1, (rect.height() - editHeight) / editHeight));
            // The table gives the opened height; closed, a list is as tall as an edit.
            rect.setHeight(std::max(editHeight, list->sizeHint().height()));
            widget = list;
            break;
        }
        case ControlKind::Edit:
        case ControlKind::PasswordEdit: {
            auto* edit = AddChild<QLineEdit>(*this);
            if (row.kind == ControlKind::PasswordEdit)
                edit->setEchoMode(QLineEdit::Password);
            // An edit grows downwards from its top when the style needs more room than the row
            // gives, so its text is not clipped.
            rect.setHeight(std::max(rect.height(), edit->sizeHint().height()));
            widget = edit;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = AddChild<QCheckBox>(*this, caption);
            // A row lower than the style's box grows around its middle, so the box is not clipped.
            const int missing = box->sizeHint().height() - rect.height();
            // The halves are split so that they add up to the whole lack even when it is odd: a
            // box of 17 pixels in a row of 12 lacks 5, so the top moves up by 2 and the bottom
            // down by 3.
            if (missing > 0)
                rect.adjust(0, -missing / 2, 0, missing - missing / 2);
            widget = box;
            break;
        }
        case ControlKind::Label: {
            auto* label = AddChild<QLabel>(*this, caption);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            widget = label;
            break;
        }
        }
        widget->setObjectName(ToQString(row.name));
        widget->setProperty("controlId", row.id);
        widget->setGeometry(rect);
        // Labels share IDC_STATIC, so they cannot be keyed by ID and are kept in table order
        // instead: the first label becomes the name of the first entry in kLabelledFields, and so
        // on. Adding or moving a label row means changing that list too. A row with IDC_STATIC
        // must be a label, or the cast leaves a null pointer that is used below.
        if (row.id != IDC_STATIC)
            controls_.emplace(row.id, widget);
        else
            labels.push_back(qobject_cast<QLabel*>(widget));
    }
    // Each field is named by its label; the "..." buttons by what they choose.
    for (std::size_t i = 0; i < labels.size() && i < kLabelledFields.size(); ++i)
        labels[i]->setBuddy(Control(kLabelledFields[i]));
    for (const BrowseName& browse : kBrowseNames)
        Control(browse.id)->setAccessibleName(ToQString(browse.name));
    // These are the boxes that ExcludeOthers keeps exclusive. The result of the cast is used at
    // once, so each ID must be in the table as a check box.
    for (const int id : {IDC_PLAIN_TEXT, IDC_HTTP_BASIC, IDC_HTTP_DIGEST})
        MarkExclusiveBox(*qobject_cast<QCheckBox*>(Control(id)));
}

void MainDialog::ConnectHandlers() {
    const auto button = [this](int id) { return qobject_cast<QPushButton*>(Control(id)); };
    const auto list = [this](int id) { return qobject_cast<QComboBox*>(Control(id)); };
    const auto box = [this](int id) { return qobject_cast<QCheckBox*>(Control(id)); };
    connect(button(IDOK), &QPushButton::clicked, this, &MainDialog::OnRunService);
    connect(button(IDC_SAVE_SETTINGS), &QPushButton::clicked, this, &MainDialog::OnSaveSettings);
    // Only a choice by the user changes the lists' dependants; selections made from code do not.
    connect(list(IDC_INTERFACE), &QComboBox::activated, this,
            [this] { EndOnFailure([this] { OnInterfaceChanged(); }); });
    connect(list(IDC_METHOD), &QComboBox::activated, this,
            [this] { EndOnFailure([this] { LoadMethodSettings(); }); });
    connect(button(IDC_BROWSE_REQUEST_FILE), &QPushButton::clicked, this,
            &MainDialog::OnBrowseRequestFile);
    connect(button(IDC_BROWSE_RESPONSE_FILE), &QPushButton::clicked, this,
            &MainDialog::OnBrowseResponseFile);
    connect(button(IDC_BROWSE_TICKET_FILE), &QPushButton::clicked, this,
            &MainDialog::OnBrowseTicketFile);
    connect(button(IDC_BROWSE_BINARY_FILE), &QPushButton::clicked, this,
            &MainDialog::OnBrowseBinaryFile);
    connect(button(IDC_BROWSE_CERTIFICATE_FILE), &QPushButton::clicked, this,
            &MainDialog::OnBrowseCertificateFile);
    // `clicked` comes from the user's action and not from setCheckState, so clearing the other two
    // boxes in ExcludeOthers does not start their handlers in turn.
    connect(box(IDC_PLAIN_TEXT), &QCheckBox::clicked, this, &MainDialog::OnPlainTextClicked);
    connect(box(IDC_HTTP_BASIC), &QCheckBox::clicked, this, &MainDialog::OnHttpBasicClicked);
    connect(box(IDC_HTTP_DIGEST), &QCheckBox::clicked, this, &MainDialog::OnHttpDigestClicked);
}

// Wraps the handlers of the two lists, where a failure closes the dialog. The save, run, template
// and import actions go through RunStep instead and leave it open.
template <typename Handler> void MainDialog::EndOnFailure(Handler&& handler) {
    // Failures must not unwind through Qt's event loop: keep this one and end the modal run.
    try {
        handler();
    } catch (...) {
        // The exception is kept with its own type, so RethrowPendingFailure can raise the same one
        // again once the event loop has been left.
        pendingFailure_ = std::current_exception();
        done(QDialog::Rejected);
    }
}

// Does nothing when no handler failed. The member is emptied before the throw, so a second call
// does not raise the same failure again.
void MainDialog::RethrowPendingFailure() {
    if (pendingFailure_)
        std::rethrow_exception(std::exchange(pendingFailure_, nullptr));
}

// Gives null for an ID that is not in the table, and for IDC_STATIC, whose widgets are not
// registered. ReadText and SetText cope with null, while the check box and list accessors use the
// widget directly and so need an ID of the right kind.
QWidget* MainDialog::Control(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

// The order matters. BindControls sets the pointers that the later steps use, and the protocol
// list is filled before the interface list because filling the latter loads settings, whose
// defaults select protocol item 0; in an empty list that would select nothing.
void MainDialog::OnInitDialog() {
    // Waits for the images if they are not ready yet. A future gives its result once and is no
    // longer valid afterwards.
    setWindowIcon(iconImages_.valid() ? AppIcon(iconImages_.get()) : AppIcon());
    BindControls();
    FillSecurityProtocolList();
    FillInterfaceList();
    OfferLibraryExtensions();
    Control(IDOK)->setFocus();
}

void MainDialog::BindControls() {
    const auto list = [this](int id) { return qobject_cast<QComboBox*>(Control(id)); };
    interface_ = list(IDC_INTERFACE);
    method_ = list(IDC_METHOD);
    securityProtocol_ = list(IDC_SECURITY_PROTOCOL);
}

void MainDialog::FillSecurityProtocolList() {
    for (const std::string_view protocol : kSecurityProtocols)
        securityProtocol_->addItem(ToQString(protocol));
}

// The names must be in the list before the settings are loaded, because loading then chooses among
// them, if only by falling back to item 0.
void MainDialog::FillInterfaceList() {
    AddInterfaces();
    LoadRootSettings();
}

// Used at the start and again after an import. The old choice disappears with the items, so the
// caller has to settle the interface afterwards, as LoadRootSettings and ImportOnce do.
void MainDialog::AddInterfaces() {
    InterfaceList list{};
    binding_.ProxyGetSupportedInterfaces(list);
    // Going from the last index down keeps the remaining indexes valid after each removal.
    for (int index = interface_->count() - 1; index >= 0; --index)
        interface_->removeItem(index);
    for (const std::string_view name : SplitList(base::BufferText(list)))
        AddSorted(*interface_, ToQString(name));
    UpdateSkippedMark();
}

// Replaces the methods with those of the given interface and leaves none chosen. The choice is up
// to the settings loaded next, or to their defaults.
void MainDialog::FillMethodList(const std::string& interfaceName) {
    for (int index = method_->count() - 1; index >= 0; --index)
        method_->removeItem(index);
    MethodList list{};
    binding_.ProxyGetSupportedMethods(interfaceName.c_str(), list);
    for (const std::string_view name : SplitList(base::BufferText(list)))
        AddSorted(*method_, ToQString(name));
    // Qt makes the first item added to an empty list the current one, so the choice is taken back
    // here. Until a method is chosen, ReadText gives an empty name.
    method_->setCurrentIndex(-1);
}

// The method list has to be filled first: LoadInterfaceSettings ends in a method being chosen from
// it, and that method's own settings are then loaded.
void MainDialog::OnInterfaceChanged() {
    const std::string name = ReadText(IDC_INTERFACE);
    FillMethodList(name);
    LoadInterfaceSettings(name);
}

// Loads from the top level down: root, then the chosen interface, then the chosen method. The
// interface name is read after the root values are applied, as they may change the choice.
// Selections made from code do not send `activated`, so the steps of OnInterfaceChanged are
// carried out here directly.
void MainDialog::LoadRootSettings() {
    if (!settings_.Load(SettingsLevel::Root, kSettingsRoot, *this)) {
        SelectItem(IDC_INTERFACE, 0);
        SetCheckState(IDC_AUTO_SAVE, 0);
    }
    const std::string name = ReadText(IDC_INTERFACE);
    FillMethodList(name);
    LoadInterfaceSettings(name);
}

// A load that cannot open the key touches no control, so without the defaults the values of the
// previously chosen interface would stay in the form. The method's settings are loaded in both
// cases, after the method has been settled.
void MainDialog::LoadInterfaceSettings(const std::string& interfaceName) {
    if (!settings_.Load(SettingsLevel::Interface,
                        FormSettings::ChildPath(kSettingsRoot, interfaceName), *this))
        ApplyInterfaceDefaults();
    LoadMethodSettings();
}

// Also runs alone when the user picks another method, so it replaces just the values of the method
// level; the address, login and certificate of the interface stay as they are.
void MainDialog::LoadMethodSettings() {
    const std::string path = FormSettings::ChildPath(
        FormSettings::ChildPath(kSettingsRoot, ReadText(IDC_INTERFACE)), ReadText(IDC_METHOD));
    if (!settings_.Load(SettingsLevel::Method, path, *this))
        EmptyMethodFields();
}

// Resets the values at interface level. With the three password boxes cleared, GetPasswordSecurity
// gives "Hashed", and protocol item 0 is sent to the library as an empty value. The request and
// response files, timeout and message size belong to the method and are handled by
// EmptyMethodFields.
void MainDialog::ApplyInterfaceDefaults() {
    SelectItem(IDC_METHOD, 0);
    for (const int id : {IDC_URL, IDC_TICKET_FILE, IDC_LOGIN, IDC_PASSWORD})
        SetText(id, {});
    for (const int id : {IDC_PLAIN_TEXT, IDC_HTTP_BASIC, IDC_HTTP_DIGEST})
        SetCheckState(id, 0);
    for (const int id : {IDC_CERTIFICATE_FILE, IDC_CERTIFICATE_THUMBPRINT, IDC_PROXY})
        SetText(id, {});
    for (const int id : {IDC_UNTRUSTED_SSL, IDC_USE_MTOM, IDC_USE_MTOM_FILES})
        SetCheckState(id, 0);
    SelectItem(IDC_SECURITY_PROTOCOL, 0);
}

void MainDialog::EmptyMethodFields() {
    for (const int id :
         {IDC_REQUEST_FILE, IDC_RESPONSE_FILE, IDC_BINARY_FILE, IDC_TIMEOUT, IDC_MAX_MESSAGE_SIZE})
        SetText(id, {});
}

// Saves the root, the chosen interface and the chosen method, in that order; the keys of other
// interfaces and methods are not touched. SaveKey raises an error at the first failure, so the
// levels below it are then not written.
void MainDialog::SaveAllSettings() {
    SaveKey(SettingsLevel::Root, std::string(kSettingsRoot));
    SaveInterfaceSettings(FormSettings::ChildPath(kSettingsRoot, ReadText(IDC_INTERFACE)));
}

void MainDialog::SaveInterfaceSettings(const std::string& interfaceKeyPath) {
    SaveKey(SettingsLevel::Interface, interfaceKeyPath);
    SaveMethodSettings(FormSettings::ChildPath(interfaceKeyPath, ReadText(IDC_METHOD)));
}

void MainDialog::SaveMethodSettings(const std::string& methodKeyPath) {
    SaveKey(SettingsLevel::Method, methodKeyPath);
}

// Turns a false result into an error that unwinds to the RunStep of the caller. In a run with
// automatic saving this happens before any parameter is set, so the service is not called.
void MainDialog::SaveKey(SettingsLevel level, const std::string& path) {
    if (!settings_.Save(level, path, *this))
        RaiseError(kSaveFailed, __FILE__, __LINE__);
}

void MainDialog::OnSaveSettings() {
    // A failed save is reported here and the dialog stays open: what the user typed is kept.
    RunStep(__FILE__, __LINE__, StepWait::None, [this] { SaveAllSettings(); });
}

// Collects the form, hands it to the library and makes the call, all inside RunStep, which passes
// a failure to `failed` as text. Both lambdas share `run_`, which is cleared first so that nothing
// of the previous run decides what is shown. The answer's viewer is opened after RunStep has
// returned.
void MainDialog::OnRunService() {
    run_ = {};
    const auto run = [this] {
        // Any state but unchecked counts, so a partly checked box saves too. The Switch parameters
        // below are "true" just for state 1.
        if (CheckState(IDC_AUTO_SAVE) != 0)
            SaveAllSettings();
        std::map<int, std::string> fields;
        for (const int id : kRunFields)
            fields[id] = ReadText(id);
        const std::string passwordSecurity(GetPasswordSecurity());
        const std::string protocol = ReadText(IDC_SECURITY_PROTOCOL);
        for (const quendarix::ParameterName& parameter : quendarix::kParameterNames) {
            const RunSource& from = kRunSources[static_cast<std::size_t>(parameter.param)];
            std::string value;
            switch (from.source) {
            case Source::Empty:
                break;
            case Source::Field:
                // The field must be listed in kRunFields: for an ID that is not there, the map
                // would silently add an empty text.
                value = fields[from.id];
                break;
            case Source::PasswordSecurity:
                value = passwordSecurity;
                break;
            case Source::Switch:
                value = CheckState(from.id) == 1 ? "true" : "false";
                break;
            case Source::SecurityProtocol:
                value = protocol == kDefaultProtocol ? std::string() : protocol;
                break;
            }
            // Each parameter is set in every run, the empty ones included, so that a value given
            // for an earlier run or import is replaced. The temporary string supplies the closing
            // zero that a view does not promise, and lives until the call returns.
            binding_.ProxySetParameter(std::string(parameter.name).c_str(), value.c_str());
        }
        // Both members are set before the call because `failed` needs them when the call raises an
        // error.
        run_.answerFile = ToQString(fields[IDC_RESPONSE_FILE]);
        run_.called = true;
        binding_.ProxyCallWebMethod();
        // Reached just when the call raised no error, so the answer remembered for this interface
        // and method is that of a successful run. OnSaveCase looks it up by the same pair.
        lastAnswers_.Remember(ReadText(IDC_INTERFACE), fields[IDC_METHOD], run_.answerFile);
        if (!run_.answerFile.isEmpty() && QFileInfo(run_.answerFile).isFile())
            run_.viewAnswer =
                ShowMessageBoxWithAction(kRunSucceeded, BoxType::OkInformation, kShowAnswer);
        else
            ShowMessageBox(kRunSucceeded, BoxType::OkInformation);
    };
    // `called` tells a failure of this call from one in the steps before it, such as saving the
    // settings, when the library's last error type could still belong to an earlier call.
    const auto failed = [this](std::string_view shown) {
        // A SOAP fault's answer was kept in the output file.
        if (run_.called && binding_.LastCallErrorType() == kSoapFaultType &&
            !run_.answerFile.isEmpty() && QFileInfo(run_.answerFile).isFile())
            run_.viewAnswer = ShowMessageBoxWithAction(shown, BoxType::Ok, kShowAnswer);
        else
            ShowMessageBox(shown, BoxType::Ok);
    };
    RunStep(__FILE__, __LINE__, StepWait::Cursor, run, failed);
    if (run_.viewAnswer)
        OpenAnswerViewer(run_.answerFile);
}

void MainDialog::OpenAnswerViewer(const QString& answerFile) {
    // Not modal: the form stays usable beside it. The dialog owns it until it is closed.
    auto viewer = std::make_unique<AnswerViewer>(answerFile, this);
    AnswerViewer* shown = viewer.release();
    shown->show();
    shown->raise();
    shown->activateWindow();
}

// Call this once, after BindControls: a second call would connect the handlers again, and one
// request would then open the menu twice. Whether the library offers templates or imports is asked
// each time a menu opens, not here.
void MainDialog::OfferLibraryExtensions() {
    // The request's menu always has "Uložit jako testovací případ…", which needs no export.
    for (const int id : {IDC_REQUEST_FILE, IDC_BROWSE_REQUEST_FILE}) {
        QWidget* widget = Control(id);
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, widget](const QPoint& position) { ShowRequestMenu(*widget, position); });
        widget->installEventFilter(this);
    }
    // The interface list's menu always has "Spustit testy…", which needs no export.
    interface_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(interface_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ShowInterfaceMenu(position); });
    interface_->installEventFilter(this);
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
    // Shift+F10 opens a field's context menu, as the menu key does (which the window system
    // already turns into a context-menu request).
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // The modifiers must equal Shift exactly, so Ctrl+Shift+F10 passes on to the widget. The
        // policy check limits this to widgets that have a menu of their own here.
        if (widget != nullptr && key->key() == Qt::Key_F10 &&
            key->modifiers() == Qt::ShiftModifier &&
            widget->contextMenuPolicy() == Qt::CustomContextMenu) {
            // No mouse position belongs to a key press, so the menu opens at the middle of the
            // widget. Returning true keeps the key from reaching the widget as well.
            emit widget->customContextMenuRequested(widget->rect().center());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MainDialog::ShowRequestMenu(QWidget& widget, QPoint position) {
    std::unique_ptr<QMenu> menu;
    // For the text field, Qt's standard editing menu is extended, and the caller owns that menu,
    // hence the smart pointer. The browse button starts with an empty menu, which therefore gets
    // no separator.
    if (auto* edit = qobject_cast<QLineEdit*>(&widget))
        menu.reset(edit->createStandardContextMenu());
    else
        menu = std::make_unique<QMenu>(&widget);
    if (!menu->isEmpty())
        menu->addSeparator();
    const QAction* create =
        binding_.HasRequestTemplate() ? menu->addAction(ToQString(kCreateTemplateEntry)) : nullptr;
    const QAction* saveCase = menu->addAction(ToQString(kSaveCaseEntry));
    const QAction* chosen = menu->exec(widget.mapToGlobal(position));
    // The null check is needed: closing the menu without a choice gives null, and `create` is null
    // too when the library offers no templates, so comparing the two alone would start a template.
    // Qt's own editing entries act by themselves and match neither case.
    if (chosen != nullptr && chosen == create)
        OnCreateTemplate();
    else if (chosen != nullptr && chosen == saveCase)
        OnSaveCase();
}

void MainDialog::OnSaveCase() {
    CaseForm form;
    form.interfaceName = ReadText(IDC_INTERFACE);
    form.method = ReadText(IDC_METHOD);
    form.requestFile = ReadText(IDC_REQUEST_FILE);
    for (std::size_t index = 0; index < quendarix::kParameterNames.size(); ++index) {
        // The password is left out of the values handed to SaveFormAsCase; the other parameters
        // are stored under their contract names with the values a run would send now.
        if (quendarix::kParameterNames.at(index).param != Param::Pwd)
            form.parameters[std::string(quendarix::kParameterNames.at(index).name)] =
                ParameterValue(index);
    }
    form.lastAnswer = lastAnswers_.Of(form.interfaceName, form.method);
    RunStep(__FILE__, __LINE__, StepWait::None, [&] { SaveFormAsCase(this, form); });
}

void MainDialog::ShowInterfaceMenu(QPoint position) {
    QMenu menu(interface_);
    const QAction* add =
        binding_.HasImportService() ? menu.addAction(ToQString(kAddServiceEntry)) : nullptr;
    const QAction* runTests = menu.addAction(ToQString(kRunTestsEntry));
    const QAction* chosen = menu.exec(interface_->mapToGlobal(position));
    // As in the request's menu, both pointers can be null, here when the library has no import, so
    // a dismissed menu has to be ruled out first.
    if (chosen != nullptr && chosen == add)
        OnAddService();
    else if (chosen != nullptr && chosen == runTests)
        OpenTestRunWindow();
}

// The window is a direct child of the dialog, so a search by type finds the existing one before
// another is made.
void MainDialog::OpenTestRunWindow() {
    // One window, kept with its results when closed; plomik is the program beside the tool.
    auto* window = findChild<TestRunWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (window == nullptr) {
        auto created = std::make_unique<TestRunWindow>(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("plomik")),
            [this] {
                // Read each time the window asks, not when it is created, so the tests get what
                // the password field holds at that moment. The dialog is the window's parent and
                // so outlives this callback's use.
                const std::string password = ReadText(IDC_PASSWORD);
                return QByteArray(password.data(), static_cast<qsizetype>(password.size()));
            },
            this);
        window = created.release();
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void MainDialog::OnCreateTemplate() {
    RunStep(__FILE__, __LINE__, StepWait::None, [this] { CreateTemplate(); });
}

// Asks for the path, fetches the template, writes the file and then puts the path in the request
// field. A cancelled dialog or a failure on the way leaves the field as it was.
void MainDialog::CreateTemplate() {
    const std::string interfaceName = ReadText(IDC_INTERFACE);
    const std::string methodName = ReadText(IDC_METHOD);
    if (interfaceName.empty() || methodName.empty())
        RaiseError(kChooseMethodFirst);
    // Offered: the method's name, in the folder of the current request file.
    const QString current = ToQString(ReadText(IDC_REQUEST_FILE));
    // Without a current request file, or when its folder no longer exists, the home folder is
    // offered instead.
    QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString fileName = ToQString(methodName);
    // A slash would be taken as a folder separator: the method "a/b" is offered as "a_b.xml".
    fileName.replace(u'/', u'_');
    const QString path = AskWhereToSave({.title = QStringLiteral("Uložit vzor požadavku"),
                                         .filter = ToQString(FilterFor(IDC_REQUEST_FILE)),
                                         .folder = folder,
                                         .fileName = fileName + QStringLiteral(".xml")});
    if (path.isEmpty())
        return;
    const QByteArray pathBytes = path.toUtf8();
    // ReadText returns at most one byte less than the capacity, so a longer path would be cut on
    // reading and name another file. The check comes before the template is fetched, so that no
    // file is written that the field could not name.
    if (pathBytes.size() >= CapacityOf(IDC_REQUEST_FILE))
        RaiseError(kPathTooLong);
    std::string request;
    {
        // On this thread: the library bounds a template's work (docs/templates.md), so the wait
        // is short even for a hostile description.
        WaitCursor cursor;
        cursor.Show();
        request = binding_.ProxyGetRequestTemplate(interfaceName.c_str(), methodName.c_str(), 0);
    }
    if (const std::optional<QString> failure =
            WriteWholeFile(path, QByteArrayView(request.data(), std::ssize(request))))
        RaiseError(QStringLiteral("nepodařilo se zapsat soubor %1: %2")
                       .arg(QDir::toNativeSeparators(path), *failure)
                       .toStdString());
    SetText(IDC_REQUEST_FILE, {pathBytes.constData(), static_cast<std::size_t>(pathBytes.size())});
}

// Gives one parameter as the form stands at the time of the call, for saved cases and imports. It
// follows the same rules as the switch in OnRunService, so a change to one must be made in the
// other. An index past the table raises an out-of-range error.
std::string MainDialog::ParameterValue(std::size_t index) const {
    const RunSource& from = kRunSources.at(index);
    switch (from.source) {
    case Source::Empty:
        break;
    case Source::Field:
        return ReadText(from.id);
    case Source::PasswordSecurity:
        return std::string(GetPasswordSecurity());
    case Source::Switch:
        return CheckState(from.id) == 1 ? "true" : "false";
    case Source::SecurityProtocol: {
        const std::string protocol = ReadText(from.id);
        return protocol == kDefaultProtocol ? std::string() : protocol;
    }
    }
    return {};
}

void MainDialog::OnAddService() {
    // The address, and whether a service of the same name may be replaced.
    AddServiceDialog ask(ToQString(ReadText(IDC_URL)), this);
    if (ask.exec() != QDialog::Accepted)
        return;
    const std::string url = ask.Address();
    const std::int32_t flags = ask.ReplaceSameName() ? QUENDARIX_IMPORT_REPLACE : 0;

    // Documents on other servers are fetched only once the user agreed to each address: every
    // attempt that names new ones asks, and the next one allows them (one level at a time).
    std::string allowed;
    // `allowed` grows from one attempt to the next. If the first attempt names server A and a
    // document there needs server B, the user is asked about A, then about B, and the third
    // attempt has both. The loop ends as soon as an attempt gives no reason to repeat it.
    for (int attempt = 1; attempt <= kMaxImportAttempts; ++attempt) {
        if (!ImportOnce(url, flags, allowed))
            return;
    }
}

// Returns true just when the import failed for want of other servers and the user agreed to them;
// those are then added to `allowed`. Success, a refusal and any other failure give false.
bool MainDialog::ImportOnce(const std::string& url, std::int32_t flags, std::string& allowed) {
    const auto import = [&] {
        // The transfer follows the form as a run would.
        std::vector<std::pair<std::string, std::string>> values;
        for (const quendarix::Param param : kImportParameters) {
            const auto index = static_cast<std::size_t>(param);
            // The values are collected before the first one is set, so the form is read as a whole
            // and the library's parameters change afterwards.
            values.emplace_back(quendarix::kParameterNames.at(index).name, ParameterValue(index));
        }
        for (const auto& [name, value] : values)
            binding_.ProxySetParameter(name.c_str(), value.c_str());
        const std::string imported = binding_.ProxyImportService(url.c_str(), flags, allowed);
        // The list as it is now, the new service chosen as the user would choose it.
        AddInterfaces();
        // The names are views into `imported`, which must therefore stay alive until the choice is
        // made.
        const std::vector<std::string_view> names = SplitList(imported);
        // An exact match is tried first, because SelectByText ignores case and accepts a prefix:
        // with both "beta" and "Beta" in the list it would take whichever stands first.
        const int index =
            names.empty() ? -1 : interface_->findText(ToQString(names.front()), Qt::MatchExactly);
        if (index >= 0)
            interface_->setCurrentIndex(index);
        else if (!names.empty())
            SelectByText(IDC_INTERFACE, names.front());
        // A choice made from code does not send `activated`, so the methods and settings of the
        // new interface are loaded here. This is still inside the guarded step, so a failure here
        // reaches `failed` as well.
        OnInterfaceChanged();
    };
    bool again = false;
    const auto failed = [&](std::string_view shown) {
        // With no further servers to ask about, this is an ordinary failure and its text is shown.
        // Otherwise the question takes the place of the error message, and a refusal ends the
        // import without another one.
        const QStringList addresses = OtherServersOfLastImport(binding_, allowed);
        if (addresses.isEmpty()) {
            ShowMessageBox(shown, BoxType::Ok);
            return;
        }
        if (!ConfirmOtherServers(addresses, this))
            return;
        // Each address is followed by a line break, so new ones can be appended to those agreed to
        // in earlier attempts.
        for (const QString& address : addresses)
            allowed += address.toStdString() + "\n";
        again = true;
    };
    RunStep(__FILE__, __LINE__, StepWait::Cursor, import, failed);
    return again;
}

// Runs after every refill of the interface list, so an import can make the mark appear, change or
// disappear. The text is a member because the click handler reads it when clicked; the button is
// thus connected once and still shows the latest report.
void MainDialog::UpdateSkippedMark() {
    if (!binding_.HasCatalogueReport())
        return;
    // The report never stops the start: a report that cannot be read shows nothing.
    ErrorText text{};
    std::string report;
    // If reading fails, `report` stays empty, which counts as nothing skipped, and the mark is
    // hidden. The error text is not shown.
    RunGuarded(text, __FILE__, __LINE__, [&] { report = binding_.ProxyGetCatalogueReport(); });
    skippedText_ = SkippedFilesTextOf(report);
    if (skippedText_.isEmpty()) {
        if (skippedMark_ != nullptr)
            skippedMark_->hide();
        return;
    }
    // The button is created the first time something was skipped and reused later, so it is placed
    // and connected once.
    if (skippedMark_ == nullptr) {
        skippedMark_ = AddChild<QToolButton>(*this);
        skippedMark_->setObjectName(QStringLiteral("skippedFilesMark"));
        skippedMark_->setAutoRaise(true);
        skippedMark_->setFocusPolicy(Qt::StrongFocus);
        skippedMark_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        skippedMark_->setAccessibleName(QStringLiteral("Přeskočené soubory služeb"));
        const QRect list = interface_->geometry();
        const int side = list.height();
        // QRect::right() is the last pixel inside, hence the 1. For a list at x 100 that is 200
        // wide and 20 high, right() is 299, and the mark starts at 299 + 1 + 5 = 305, 20 pixels
        // square with an icon of 16.
        skippedMark_->setGeometry(list.right() + 1 + side / 4, list.top(), side, side);
        skippedMark_->setIconSize(QSize(side - 4, side - 4));
        // The mark is created after the table's controls, so without this it would come last in
        // the keyboard order and not right after the list it belongs to.
        setTabOrder(interface_, skippedMark_);
        connect(skippedMark_, &QToolButton::clicked, this,
                [this] { ShowMessageBox(skippedText_.toStdString(), BoxType::Ok); });
    }
    skippedMark_->setToolTip(skippedText_);
    skippedMark_->setAccessibleDescription(skippedText_);
    // A child added to a window that is already visible stays hidden until it is shown, which
    // matters when the mark first appears after an import.
    skippedMark_->show();
}

// The order decides if several boxes are checked, for instance after loading stored values: plain
// text wins over basic, and basic over digest. A partly checked box does not count. The result is
// a view of a literal and stays valid.
std::string_view MainDialog::GetPasswordSecurity() const {
    if (CheckState(IDC_PLAIN_TEXT) == 1)
        return "Plain-text";
    if (CheckState(IDC_HTTP_BASIC) == 1)
        return "Http-basic";
    if (CheckState(IDC_HTTP_DIGEST) == 1)
        return "Http-digest";
    return "Hashed";
}

void MainDialog::BrowseForFile(int targetId) {
    QFileDialog picker(nullptr);
    picker.setAcceptMode(QFileDialog::AcceptOpen);
    // Output and ticket files are often new: a typed name need not exist.
    picker.setFileMode(QFileDialog::AnyFile);
    picker.setNameFilters({ToQString(FilterFor(targetId)), ToQString(kAllFiles)});
    picker.selectNameFilter(ToQString(FilterFor(targetId)));
    picker.setWindowModality(Qt::ApplicationModal);
    if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty())
        return;
    // The field changes just when a file was accepted, its path is within the limit and the target
    // is one of the five file fields; otherwise the old text stays.
    const QByteArray path = picker.selectedFiles().constFirst().toUtf8();
    if (static_cast<std::size_t>(path.size()) >= kPickerPathCapacity || !IsPickerTarget(targetId))
        return;
    SetText(targetId, {path.constData(), static_cast<std::size_t>(path.size())});
}

void MainDialog::OnBrowseRequestFile() {
    BrowseForFile(IDC_REQUEST_FILE);
}
void MainDialog::OnBrowseResponseFile() {
    BrowseForFile(IDC_RESPONSE_FILE);
}
void MainDialog::OnBrowseTicketFile() {
    BrowseForFile(IDC_TICKET_FILE);
}
void MainDialog::OnBrowseBinaryFile() {
    BrowseForFile(IDC_BINARY_FILE);
}
void MainDialog::OnBrowseCertificateFile() {
    BrowseForFile(IDC_CERTIFICATE_FILE);
}

// Returns at once when the click unchecked the box, so the user can leave all three empty, which
// stands for "Hashed". Otherwise the two others are cleared.
void MainDialog::ExcludeOthers(int checkedId, int firstOther, int secondOther) {
    if (CheckState(checkedId) != 1)
        return;
    SetCheckState(firstOther, 0);
    SetCheckState(secondOther, 0);
}

void MainDialog::OnPlainTextClicked() {
    ExcludeOthers(IDC_PLAIN_TEXT, IDC_HTTP_BASIC, IDC_HTTP_DIGEST);
}
void MainDialog::OnHttpBasicClicked() {
    ExcludeOthers(IDC_HTTP_BASIC, IDC_PLAIN_TEXT, IDC_HTTP_DIGEST);
}
void MainDialog::OnHttpDigestClicked() {
    ExcludeOthers(IDC_HTTP_DIGEST, IDC_PLAIN_TEXT, IDC_HTTP_BASIC);
}

// Reads a list or an edit as UTF-8. A list with nothing selected, an unknown ID and any other kind
// of control give an empty text.
std::string MainDialog::ReadText(int id) const {
    QString text;
    if (const auto* list = qobject_cast<const QComboBox*>(Control(id)))
        text = list->currentIndex() >= 0 ? list->currentText() : QString();
    else if (const auto* edit = qobject_cast<const QLineEdit*>(Control(id)))
        text = edit->text();
    const QByteArray bytes = text.toUtf8();
    const auto capacity = static_cast<std::size_t>(CapacityOf(id));
    // One byte of the capacity is held back: a capacity of 255 gives at most 254 bytes. Without
    // the check for zero, the unsigned subtraction would wrap round to a huge limit.
    return std::string(base::CutUtf8({bytes.constData(), static_cast<std::size_t>(bytes.size())},
                                     capacity > 0 ? capacity - 1 : 0));
}

void MainDialog::SetText(int id, std::string_view text) {
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id)))
        edit->setText(ToQString(text));
}

int MainDialog::CheckState(int id) const {
    const auto* box = qobject_cast<const QCheckBox*>(Control(id));
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    case Qt::Unchecked:
        break;
    }
    return 0;
}

void MainDialog::SetCheckState(int id, int state) {
    auto* box = qobject_cast<QCheckBox*>(Control(id));
    // The third state is switched on just to show state 2. For 0 and 1 it is switched off, so that
    // the user's clicks go back and forth between checked and unchecked.
    box->setTristate(state == 2);
    box->setCheckState(state == 1   ? Qt::Checked
                       : state == 2 ? Qt::PartiallyChecked
                                    : Qt::Unchecked);
}

void MainDialog::SelectByText(int id, std::string_view text) {
    // The first item that begins with the stored text, without regard to case; else the first.
    auto* list = qobject_cast<QComboBox*>(Control(id));
    // An empty text is a prefix of any item and so selects the first. For "Tls" the entry "Tls"
    // wins over "Tls11" and "Tls12", because it stands before them in the protocol list.
    const QString prefix = ToQString(text);
    for (int index = 0; index < list->count(); ++index) {
        if (list->itemText(index).startsWith(prefix, Qt::CaseInsensitive)) {
            list->setCurrentIndex(index);
            return;
        }
    }
    SelectItem(id, 0);
}

// Index 0 of an empty list also becomes -1, which means nothing selected; ReadText then gives an
// empty text.
void MainDialog::SelectItem(int id, int index) {
    auto* list = qobject_cast<QComboBox*>(Control(id));
    list->setCurrentIndex(index < list->count() ? index : -1);
}

} // namespace plomik
