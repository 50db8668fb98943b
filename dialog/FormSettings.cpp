#include "FormSettings.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace plomik {

namespace {

// A stored text ends at its first zero byte, or with its data.
std::string_view StoredText(const StoredValue& value) {
    std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size());
    return text.substr(0, text.find('\0'));
}

// The text and its terminating zero: an empty field is stored as one zero byte.
std::vector<std::uint8_t> TextBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// A proxy address carries credentials in its user part, before an "@". No host name, port or
// proxy URL holds one otherwise, so any "@" counts: better sealed once too often than left clear.
bool HasCredentials(std::string_view address) {
    return address.find('@') != std::string_view::npos;
}

std::size_t CapacityOfControl(int id) {
    return static_cast<std::size_t>(CapacityOf(id));
}

} // namespace

FormSettings::FormSettings(SettingsStore store, DataProtection protection)
    : store_(std::move(store)), protection_(std::move(protection)) {}

std::string FormSettings::ChildPath(std::string_view parent, std::string_view name) {
    std::string path(parent);
    path.append("\\").append(name);
    return path;
}

bool FormSettings::Save(SettingsLevel level, std::string_view path, const SettingsForm& form) {
    auto key = store_.CreateKey(path);
    if (!key)
        return false;
    // Every control of the key is read before the first value is written.
    struct Pending {
        const SettingValue* setting;
        std::string text;
        int state;
    };
    std::vector<Pending> pending;
    for (const SettingValue& setting : kSettings) {
        if (setting.level != level)
            continue;
        if (setting.kind == SettingKind::Check)
            pending.push_back({&setting, {}, form.CheckState(setting.control)});
        else
            pending.push_back({&setting, form.ReadText(setting.control), 0});
    }
    for (const Pending& item : pending) {
        const SettingValue& setting = *item.setting;
        bool written = false;
        switch (setting.kind) {
        case SettingKind::Check:
            written = key->WriteDWord(setting.name, static_cast<std::uint32_t>(item.state));
            break;
        case SettingKind::Address:
            if (!HasCredentials(item.text)) {
                written = key->WriteValue(setting.name, ValueType::String, TextBytes(item.text));
                break;
            }
            [[fallthrough]];
        case SettingKind::Password: {
            const auto sealed = protection_.Protect(item.text);
            written = sealed && key->WriteValue(setting.name, ValueType::Binary, *sealed);
            break;
        }
        case SettingKind::ListText:
        case SettingKind::Text:
            written = key->WriteValue(setting.name, ValueType::String, TextBytes(item.text));
            break;
        }
        if (!written)
            return false;
    }
    key->Close();
    return true;
}

bool FormSettings::Load(SettingsLevel level, std::string_view path, SettingsForm& form) const {
    const auto key = store_.OpenKey(path);
    if (!key)
        return false;
    for (const SettingValue& setting : kSettings) {
        if (setting.level != level)
            continue;
        switch (setting.kind) {
        case SettingKind::ListText:
            if (const auto value = key->ReadValue(setting.name, CapacityOfControl(setting.control)))
                form.SelectByText(setting.control, StoredText(*value));
            else
                form.SelectItem(setting.control, 0);
            break;
        case SettingKind::Text: {
            const auto value = key->ReadValue(setting.name, CapacityOfControl(setting.control));
            form.SetText(setting.control, value ? StoredText(*value) : std::string_view());
            break;
        }
        case SettingKind::Password:
        case SettingKind::Address:
            form.SetText(setting.control, ReadSealable(*key, setting));
            break;
        case SettingKind::Check:
            if (const auto state = key->ReadDWord(setting.name))
                form.SetCheckState(setting.control, static_cast<int>(*state));
            break;
        }
    }
    return true;
}

std::string FormSettings::ReadSealable(const SettingsKey& key, const SettingValue& setting) const {
    const auto value = key.ReadValue(setting.name, kSealedCapacity);
    if (!value)
        return {};
    if (value->type == ValueType::Binary)
        return protection_.Unprotect(value->data).value_or(std::string());
    // A text written before the value was sealed, read with the control's capacity. The password
    // was always a text; an address was read whatever its type, and still is.
    const bool isText = value->type == ValueType::String || setting.kind == SettingKind::Address;
    if (isText && value->data.size() <= CapacityOfControl(setting.control))
        return std::string(StoredText(*value));
    return {};
}

} // namespace plomik
