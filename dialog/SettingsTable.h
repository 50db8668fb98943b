#pragma once
// The stored settings: every value of the three keys (the form, an interface, a method of an
// interface), in the order in which it is written and read, read by one piece of code
// (FormSettings). The names are the store's: they never change.

#include "ControlTable.h"

#include <array>
#include <string_view>

namespace plomik {

// The root key; an interface key is a child of it, a method key a child of its interface key.
inline constexpr std::string_view kSettingsRoot = "Software\\Brelim\\Brelim.Tools.Plomik32";

enum class SettingsLevel { Root, Interface, Method };

enum class SettingKind {
    ListText, // REG_SZ: a list's selected text; selected again by its beginning, else item 0
    Text,     // REG_SZ: an edit's text; emptied when unreadable
    Password, // REG_BINARY sealed for the user (REG_SZ still read); emptied when unreadable
    Address,  // REG_SZ, or REG_BINARY sealed when it carries credentials ("user:password@");
              // both read; emptied when unreadable
    Check,    // REG_DWORD: a check box's state; left as it was when unreadable
};

struct SettingValue {
    SettingsLevel level;
    std::string_view name;
    SettingKind kind;
    int control;
};

// A sealed value is read whole; this only bounds what a damaged store can make us read.
inline constexpr std::size_t kSealedCapacity = std::size_t{64} * 1024;

inline constexpr std::array<SettingValue, 22> kSettings{{
    {SettingsLevel::Root, "Interface", SettingKind::ListText, IDC_INTERFACE},
    {SettingsLevel::Root, "SaveSettings", SettingKind::Check, IDC_AUTO_SAVE},
    {SettingsLevel::Interface, "Method", SettingKind::ListText, IDC_METHOD},
    {SettingsLevel::Interface, "Url", SettingKind::Text, IDC_URL},
    {SettingsLevel::Interface, "TicketFile", SettingKind::Text, IDC_TICKET_FILE},
    {SettingsLevel::Interface, "Login", SettingKind::Text, IDC_LOGIN},
    {SettingsLevel::Interface, "Password", SettingKind::Password, IDC_PASSWORD},
    {SettingsLevel::Interface, "PlainText", SettingKind::Check, IDC_PLAIN_TEXT},
    {SettingsLevel::Interface, "HttpBasic", SettingKind::Check, IDC_HTTP_BASIC},
    {SettingsLevel::Interface, "HttpDigest", SettingKind::Check, IDC_HTTP_DIGEST},
    {SettingsLevel::Interface, "CertificateFile", SettingKind::Text, IDC_CERTIFICATE_FILE},
    {SettingsLevel::Interface, "CertificateThumbprint", SettingKind::Text,
     IDC_CERTIFICATE_THUMBPRINT},
    {SettingsLevel::Interface, "Proxy", SettingKind::Address, IDC_PROXY},
    // The stored name keeps its historical spelling.
    {SettingsLevel::Interface, "UnstrustedSsl", SettingKind::Check, IDC_UNTRUSTED_SSL},
    {SettingsLevel::Interface, "UseMtom", SettingKind::Check, IDC_USE_MTOM},
    {SettingsLevel::Interface, "UseMtomFiles", SettingKind::Check, IDC_USE_MTOM_FILES},
    {SettingsLevel::Interface, "SecurityProtocol", SettingKind::ListText, IDC_SECURITY_PROTOCOL},
    {SettingsLevel::Method, "RequestFile", SettingKind::Text, IDC_REQUEST_FILE},
    {SettingsLevel::Method, "ResponseFile", SettingKind::Text, IDC_RESPONSE_FILE},
    {SettingsLevel::Method, "RequestBinaryFile", SettingKind::Text, IDC_BINARY_FILE},
    {SettingsLevel::Method, "Timeout", SettingKind::Text, IDC_TIMEOUT},
    {SettingsLevel::Method, "MaxMessageSize", SettingKind::Text, IDC_MAX_MESSAGE_SIZE},
}};

} // namespace plomik
