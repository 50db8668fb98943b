#pragma once
// Saving a file from the dialog and its windows: the picker that asks where, offered a name in a
// folder, and the whole-file write (QSaveFile: an existing file stays as it was until the new one
// is complete).

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace plomik {

struct SaveQuestion {
    QString title;
    QString filter;   // chosen first; "Všechny soubory (*.*)" follows it
    QString folder;   // where the picker opens
    QString fileName; // offered in `folder`; its suffix is the default one
};

// The file chosen, or the empty text when the user cancelled.
QString AskWhereToSave(const SaveQuestion& question);

// Writes `bytes` as the whole file `path`; Qt's reason when it failed.
std::optional<QString> WriteWholeFile(const QString& path, QByteArrayView bytes);

} // namespace plomik
