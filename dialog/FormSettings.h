#pragma once
// The form's stored settings: saving and loading the values of the root, interface and method
// keys, as the value table (SettingsTable.h) lists them, in the user's settings store. The
// password, and a proxy address that carries credentials, are sealed for the user.

#include "DataProtection.h"
#include "SettingsStore.h"
#include "SettingsTable.h"

#include <string>
#include <string_view>

namespace plomik {

// The form as its stored settings see it: controls by ID. Texts are read with the control's
// capacity; a check box's state is 0 (unchecked), 1 (checked) or 2 (partly checked).
class SettingsForm {
public:
    [[nodiscard]] virtual std::string ReadText(int id) const = 0;
    [[nodiscard]] virtual int CheckState(int id) const = 0;
    virtual void SetText(int id, std::string_view text) = 0;
    virtual void SetCheckState(int id, int state) = 0;
    // Selects the first item that begins with `text` (letter case ignored), else item 0.
    virtual void SelectByText(int id, std::string_view text) = 0;
    // Selects an item; an index past the end selects nothing.
    virtual void SelectItem(int id, int index) = 0;

protected:
    SettingsForm() = default;
    SettingsForm(const SettingsForm&) = default;
    SettingsForm& operator=(const SettingsForm&) = default;
    SettingsForm(SettingsForm&&) = default;
    SettingsForm& operator=(SettingsForm&&) = default;
    ~SettingsForm() = default;
};

class FormSettings {
public:
    // The user's own store and key file.
    FormSettings() = default;
    FormSettings(SettingsStore store, DataProtection protection);

    // Creates the key at `path` (with every key on its way) and writes the values of `level`,
    // every control read before the first value is written. False at the first failure; the
    // values written before it stay. The key is closed before this returns.
    [[nodiscard]] bool Save(SettingsLevel level, std::string_view path, const SettingsForm& form);
    // Opens the key at `path` and gives each value of `level` to its control, in table order; a
    // value that cannot be read has the effect its kind names. False, touching no control, when
    // the key cannot be opened.
    bool Load(SettingsLevel level, std::string_view path, SettingsForm& form) const;

    // The path of a key under `parent`.
    [[nodiscard]] static std::string ChildPath(std::string_view parent, std::string_view name);

private:
    // The text of a value that may be sealed; empty when it cannot be read or opened.
    [[nodiscard]] std::string ReadSealable(const SettingsKey& key,
                                           const SettingValue& setting) const;

    SettingsStore store_;
    DataProtection protection_;
};

} // namespace plomik
