#pragma once
// The tool's one window: the form, its lists, the run of a web method, the stored settings and
// the file pickers.

#include "DataProtection.h"
#include "SettingsStore.h"

#include <QDialog>
#include <QIcon>

#include <exception>
#include <map>
#include <string>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace plomik {

class ProxyBinding;
enum class SettingsLevel;

inline constexpr std::string_view kMainDialogTitle = "Testovací klient pro webové služby DVK";
inline constexpr std::string_view kDefaultProtocol = "Výchozí";
inline constexpr std::string_view kRunSucceeded =
    "Informace: volání webové metody bylo úspěšně dokončeno.";
inline constexpr std::string_view kSettingsRoot = "Software\\Brelim\\Brelim.Tools.Plomik32";
inline constexpr std::string_view kSaveFailed = "nepodařilo se uložit nastavení aplikace";

class MainDialog : public QDialog {
    Q_OBJECT
public:
    explicit MainDialog(ProxyBinding& binding);

    // Start-up of the form: icons, controls, lists and the stored settings. Raises on failure;
    // the caller then ends the dialog.
    void OnInitDialog();
    // A handler without a guard of its own that failed ends the modal run; the failure is kept
    // and raised again here, after the run, for the caller's guard.
    void RethrowPendingFailure();

    // The control with this ID (labels excluded), or null.
    [[nodiscard]] QWidget* Control(int id) const;
    [[nodiscard]] const QFont& DialogFont() const { return dialogFont_; }

    // The form and its lists.
    void BindControls();
    void FillSecurityProtocolList();
    void FillInterfaceList();
    void FillMethodList(const std::string& interfaceName);
    void OnInterfaceChanged();
    void LoadRootSettings();
    void LoadInterfaceSettings(const std::string& interfaceName);
    void LoadMethodSettings();

    // The stored settings.
    void SaveAllSettings();
    void SaveInterfaceSettings(const std::string& interfaceKeyPath);
    void SaveMethodSettings(const std::string& methodKeyPath);
    void OnSaveSettings();

    // The run.
    void OnRunService();
    [[nodiscard]] std::string_view GetPasswordSecurity() const;

    // Pickers and exclusive options.
    void BrowseForFile(int targetId);
    void OnBrowseRequestFile();
    void OnBrowseResponseFile();
    void OnBrowseTicketFile();
    void OnBrowseBinaryFile();
    void OnBrowseCertificateFile();
    void OnPlainTextClicked();
    void OnHttpBasicClicked();
    void OnHttpDigestClicked();

private:
    void BuildControls();
    void ConnectHandlers();
    template <typename Handler> void EndOnFailure(Handler&& handler);

    // Field access by ID, with the field's read capacity.
    [[nodiscard]] std::string ReadText(int id) const;
    void SetText(int id, std::string_view text);
    [[nodiscard]] int CheckState(int id) const; // 0 unchecked, 1 checked, 2 indeterminate
    void SetCheckState(int id, int state);
    void SelectItem(int id, int index);
    void SelectByText(int id, std::string_view text);
    void ApplyInterfaceDefaults();
    void EmptyMethodFields();
    // Writes the values of one key in table order; raises the save failure.
    void SaveKey(SettingsLevel level, const std::string& path);
    // Applies the values of one open key in table order.
    void LoadKey(SettingsLevel level, const SettingsKey& key);
    void LoadPassword(const SettingsKey& key);
    void ExcludeOthers(int checkedId, int firstOther, int secondOther);

    ProxyBinding& binding_;
    QIcon icon_;
    QFont dialogFont_;
    std::map<int, QWidget*> controls_;
    SettingsStore store_;
    DataProtection protection_;
    std::exception_ptr pendingFailure_;

    // Bound by BindControls; the dialog owns the widgets through Qt's parent chain.
    QComboBox* interface_ = nullptr;
    QComboBox* method_ = nullptr;
    QComboBox* securityProtocol_ = nullptr;
    QLineEdit* url_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* requestFile_ = nullptr;
    QLineEdit* responseFile_ = nullptr;
    QLineEdit* ticketFile_ = nullptr;
    QLineEdit* binaryFile_ = nullptr;
    QLineEdit* certificateFile_ = nullptr;
    QLineEdit* certificateThumbprint_ = nullptr;
    QLineEdit* proxy_ = nullptr;
    QLineEdit* timeout_ = nullptr;
    QLineEdit* maxMessageSize_ = nullptr;
    QCheckBox* plainText_ = nullptr;
    QCheckBox* httpBasic_ = nullptr;
    QCheckBox* httpDigest_ = nullptr;
    QCheckBox* untrustedSsl_ = nullptr;
    QCheckBox* useMtom_ = nullptr;
    QCheckBox* useMtomFiles_ = nullptr;
    QCheckBox* autoSave_ = nullptr;
};

// Splits a library list at commas: runs of commas are one separator, and leading or trailing
// commas give nothing, so no name is empty. Spaces and duplicates are kept.
std::vector<std::string_view> SplitList(std::string_view list);

} // namespace plomik
