/*
 * Asks for a target file and writes bytes to it as a whole, each function usable without the
 * other.
 */
#include "SaveFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace plomik {

QString AskWhereToSave(const SaveQuestion& question) {
    QFileDialog picker(nullptr);
    picker.setWindowTitle(question.title);
    picker.setAcceptMode(QFileDialog::AcceptSave);
    picker.setFileMode(QFileDialog::AnyFile);
    picker.setNameFilters({question.filter, QStringLiteral("Všechny soubory (*.*)")});
    picker.selectNameFilter(question.filter);
    // For "zprava.xml" the suffix is "xml", which the picker adds to a typed name that has none.
    picker.setDefaultSuffix(QFileInfo(question.fileName).suffix());
    picker.setDirectory(question.folder);
    picker.selectFile(QDir(question.folder).filePath(question.fileName));
    picker.setWindowModality(Qt::ApplicationModal);
    if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty())
        return {};
    return picker.selectedFiles().constFirst();
}

std::optional<QString> WriteWholeFile(const QString& path, QByteArrayView bytes) {
    QSaveFile file(path);
    // A short write counts as a failure; without commit() QSaveFile drops its temporary file, so
    // `path` keeps its old content.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes.data(), bytes.size()) == bytes.size() &&
        file.commit())
        return std::nullopt;
    return file.errorString();
}

} // namespace plomik
