#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace plomik {

std::string TitleFromExecutable(std::string_view executablePath) {
    const auto separator = executablePath.find_last_of("/\\");
    std::string_view name =
        separator == std::string_view::npos ? executablePath : executablePath.substr(separator + 1);
    constexpr std::string_view exe = ".exe";
    if (name.size() > exe.size() && name.ends_with(exe))
        name.remove_suffix(exe.size());
    return std::string(name);
}

std::string ApplicationTitle() {
    return TitleFromExecutable(QCoreApplication::applicationFilePath().toStdString());
}

void ShowMessageBox(std::string_view text, BoxType type) {
    const QMessageBox::Icon icon =
        type == BoxType::OkInformation ? QMessageBox::Information : QMessageBox::Warning;
    QMessageBox box(icon, QString::fromStdString(ApplicationTitle()),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace plomik
