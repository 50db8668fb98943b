#pragma once
// The application message box: captioned with the application title, modal over the active
// window (none once the dialog is gone).

#include <string>
#include <string_view>

namespace plomik {

enum class BoxType {
    Ok,            // OK button; no icon given, so the warning icon is shown
    OkInformation, // OK button, information icon
};

// The executable's file name without a trailing ".exe" (and nothing else removed).
std::string TitleFromExecutable(std::string_view executablePath);
// The title of the running process.
std::string ApplicationTitle();

void ShowMessageBox(std::string_view text, BoxType type);
// The same box with one more button, `action`, beside OK; true when the box was closed with it.
bool ShowMessageBoxWithAction(std::string_view text, BoxType type, std::string_view action);

} // namespace plomik
