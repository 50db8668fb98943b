/*
 * Shows modal Qt message boxes titled after the running executable; both public calls go through
 * RunBox, which needs a live QApplication and blocks until the box is closed.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace plomik {

std::string TitleFromExecutable(std::string_view executablePath) {
    // Either separator counts: "/opt/app/tool" and "C:\app\tool.exe" both give "tool".
    const auto separator = executablePath.find_last_of("/\\");
    std::string_view name =
        separator == std::string_view::npos ? executablePath : executablePath.substr(separator + 1);
    constexpr std::string_view exe = ".exe";
    // The strict comparison keeps a file named just ".exe" whole instead of leaving an empty
    // title.
    if (name.size() > exe.size() && name.ends_with(exe))
        name.remove_suffix(exe.size());
    return std::string(name);
}

std::string ApplicationTitle() {
    return TitleFromExecutable(QCoreApplication::applicationFilePath().toStdString());
}

namespace {

QString ToQString(std::string_view text) {
    // The length is passed along because a string_view need not be null-terminated.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// True when the box was closed with the extra button.
bool RunBox(std::string_view text, BoxType type, std::string_view action) {
    const QMessageBox::Icon icon =
        type == BoxType::OkInformation ? QMessageBox::Information : QMessageBox::Warning;
    QMessageBox box(icon, QString::fromStdString(ApplicationTitle()), ToQString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    const QPushButton* extra =
        action.empty() ? nullptr : box.addButton(ToQString(action), QMessageBox::ActionRole);
    box.exec();
    // The null test matters because clickedButton() may be null as well, and two nulls would
    // compare equal.
    return extra != nullptr && box.clickedButton() == extra;
}

} // namespace

void ShowMessageBox(std::string_view text, BoxType type) {
    RunBox(text, type, {});
}

bool ShowMessageBoxWithAction(std::string_view text, BoxType type, std::string_view action) {
    return RunBox(text, type, action);
}

} // namespace plomik
