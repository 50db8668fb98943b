// plomik's documentation against its table of commands: docs/cli.md and the manual page name
// every command and every option that the program takes, so a new row cannot go undocumented.

#include "CommandTable.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

QString ReadSource(const char* path) {
    QFile file(QStringLiteral(PLOMIK_SOURCE_DIR "/") + QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Whether `document` has `name` as a whole word: no letter, digit or hyphen right before or after
// it (so "--mtom" is not found in "--mtom-files").
bool Names(const QString& document, const QString& name) {
    const QString word = QRegularExpression::escape(name);
    return QRegularExpression(QStringLiteral("(?<![\\w\\\\-])") + word +
                              QStringLiteral("(?![\\w\\\\-])"))
        .match(document)
        .hasMatch();
}

// A name as roff writes it in the manual page: each hyphen as "\-".
QString Roff(QString name) {
    return name.replace(QLatin1Char('-'), QStringLiteral("\\-"));
}

} // namespace

class CliDocsTest : public QObject {
    Q_OBJECT

private slots:
    void documentsNameEveryCommandAndOption_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("roff");
        QTest::newRow("docs/cli.md") << ReadSource("docs/cli.md") << false;
        QTest::newRow("man/plomik.1.in") << ReadSource("man/plomik.1.in") << true;
    }
    void documentsNameEveryCommandAndOption() {
        QFETCH(QString, document);
        QFETCH(bool, roff);
        QVERIFY(!document.isEmpty());
        QStringList missing;
        for (const plomik::cli::Command& command : plomik::cli::Commands()) {
            if (!Names(document, Text(command.name)))
                missing << Text(command.name);
            for (const plomik::cli::Option& option : plomik::cli::OptionsOf(command)) {
                const QString name = QStringLiteral("--") + Text(option.name);
                if (!Names(document, roff ? Roff(name) : name))
                    missing << Text(command.name) + QLatin1Char(' ') + name;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(CliDocsTest)
#include "test_cli_docs.moc"
