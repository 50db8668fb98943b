#pragma once
// Finds the line of a statement in the project's own sources, so that tests check the line that a
// record names without copying line numbers into the test.

#include <QFile>
#include <QString>
#include <QTest>

namespace plomik::test {

// The 1-based line of the `occurrence`-th line of `relativePath` that contains `needle`, or 0.
inline int SourceLineOf(const QString& relativePath, const QString& needle, int occurrence = 1) {
    QFile file(QStringLiteral(PLOMIK_SOURCE_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    int line = 0;
    while (!file.atEnd()) {
        ++line;
        if (QString::fromUtf8(file.readLine()).contains(needle) && --occurrence == 0)
            return line;
    }
    return 0;
}

} // namespace plomik::test
