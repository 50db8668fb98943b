#pragma once
// The tool's one window: the form, its lists, the run of a web method, the stored settings and
// the file pickers; with a library that offers them, request templates, services added from
// their address and the mark of skipped service files; the answer viewer after a run.

#include "CaseSaving.h"
#include "FormSettings.h"

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <future>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QToolButton;

namespace plomik {

class ProxyBinding;

inline constexpr std::string_view kMainDialogTitle = "Testovací klient pro webové služby DVK";
inline constexpr std::string_view kDefaultProtocol = "Výchozí";
inline constexpr std::string_view kRunSucceeded =
    "Informace: volání webové metody bylo úspěšně dokončeno.";
inline constexpr std::string_view kSaveFailed = "nepodařilo se uložit nastavení aplikace";
inline constexpr std::string_view kShowAnswer = "Zobrazit odpověď";
inline constexpr std::string_view kCreateTemplateEntry = "Vytvořit vzor požadavku…";
inline constexpr std::string_view kAddServiceEntry = "Přidat službu z adresy…";
inline constexpr std::string_view kSoapFaultType = "soap-chyba";

class MainDialog : public QDialog, private SettingsForm {
    Q_OBJECT
public:
    // `iconImages`, when given, are the window icon's images being read on a second thread
    // (AppIconImages) while the widgets are made; OnInitDialog waits for them.
    explicit MainDialog(ProxyBinding& binding, std::future<QList<QImage>> iconImages = {});

    // Start-up of the form: icons, controls, lists and the stored settings. Raises on failure;
    // the caller then ends the dialog.
    void OnInitDialog();
    // A handler without a guard of its own that failed ends the modal run; the failure is kept
    // and raised again here, after the run, for the caller's guard.
    void RethrowPendingFailure();

    // The control with this ID (labels excluded), or null.
    [[nodiscard]] QWidget* Control(int id) const;
    [[nodiscard]] const QFont& DialogFont() const { return dialogFont_; }

    // Saves the root key, then the interface key, then the method key of the current selection;
    // raises the save failure at the first failure.
    void SaveAllSettings();

    // The mark of skipped service files beside the interface list; null when nothing was skipped.
    [[nodiscard]] QToolButton* SkippedFilesMark() const { return skippedMark_; }
    // The text that the mark's tooltip and box show.
    [[nodiscard]] const QString& SkippedFilesText() const { return skippedText_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    template <typename Handler> void EndOnFailure(Handler&& handler);

    // The form and its lists.
    void BindControls();
    void FillSecurityProtocolList();
    void FillInterfaceList();
    void AddInterfaces();
    void FillMethodList(const std::string& interfaceName);
    void ApplyInterfaceDefaults();
    void EmptyMethodFields();

    // The stored settings.
    void LoadRootSettings();
    void LoadInterfaceSettings(const std::string& interfaceName);
    void LoadMethodSettings();
    void SaveInterfaceSettings(const std::string& interfaceKeyPath);
    void SaveMethodSettings(const std::string& methodKeyPath);
    // Writes the values of one key; raises the save failure.
    void SaveKey(SettingsLevel level, const std::string& path);

    // Handlers.
    void OnInterfaceChanged();
    void OnSaveSettings();
    void OnRunService();
    void OnBrowseRequestFile();
    void OnBrowseResponseFile();
    void OnBrowseTicketFile();
    void OnBrowseBinaryFile();
    void OnBrowseCertificateFile();
    void OnPlainTextClicked();
    void OnHttpBasicClicked();
    void OnHttpDigestClicked();

    // The entries that the library's optional exports offer.
    void OfferLibraryExtensions();
    void ShowRequestMenu(QWidget& widget, QPoint position);
    void ShowInterfaceMenu(QPoint position);
    void OnCreateTemplate();
    void OnSaveCase();
    void OpenTestRunWindow();
    void CreateTemplate();
    void OnAddService();
    // One attempt of an import; true when the user allowed further documents on other servers
    // (added to `allowed`, one per line), so that another attempt is due.
    bool ImportOnce(const std::string& url, std::int32_t flags, std::string& allowed);
    void UpdateSkippedMark();
    void OpenAnswerViewer(const QString& answerFile);
    // The value of the parameter at `index` of the contract's table, from the form as a run
    // sets it.
    [[nodiscard]] std::string ParameterValue(std::size_t index) const;

    [[nodiscard]] std::string_view GetPasswordSecurity() const;
    void BrowseForFile(int targetId);
    void ExcludeOthers(int checkedId, int firstOther, int secondOther);

    // Field access by ID, with the field's read capacity (the form as the settings see it).
    [[nodiscard]] std::string ReadText(int id) const override;
    [[nodiscard]] int CheckState(int id) const override;
    void SetText(int id, std::string_view text) override;
    void SetCheckState(int id, int state) override;
    void SelectByText(int id, std::string_view text) override;
    void SelectItem(int id, int index) override;

    ProxyBinding& binding_;
    std::future<QList<QImage>> iconImages_;
    QFont dialogFont_;
    std::map<int, QWidget*> controls_;
    FormSettings settings_;
    std::exception_ptr pendingFailure_;

    // The lists that the dialog fills, bound by BindControls; the dialog owns the widgets through
    // Qt's parent chain. Every other control is found by its ID.
    QComboBox* interface_ = nullptr;
    QComboBox* method_ = nullptr;
    QComboBox* securityProtocol_ = nullptr;
    QToolButton* skippedMark_ = nullptr;
    QString skippedText_;
    // The last run: its answer file, whether it got as far as the call (only then is a failure
    // the call's own, whose SOAP fault may be shown), and whether its answer is to be shown.
    struct RunOutcome {
        QString answerFile;
        bool called = false;
        bool viewAnswer = false;
    };
    RunOutcome run_;
    LastAnswers lastAnswers_;
};

// Splits a library list at commas: runs of commas are one separator, and leading or trailing
// commas give nothing, so no name is empty. Spaces and duplicates are kept.
std::vector<std::string_view> SplitList(std::string_view list);

} // namespace plomik
