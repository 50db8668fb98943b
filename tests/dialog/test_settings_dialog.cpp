// The stored settings as the user meets them: the real dialog, the real store and sealing in
// temporary user folders, restarts as new dialogs.

#include "BoxWatcher.h"
#include "DialogFixture.h"
#include "SourceLines.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace plomik;
using namespace plomik::test;

namespace {

const std::string kRoot(kSettingsRoot);

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::optional<StoredValue> Stored(const std::string& path, std::string_view name) {
    const SettingsStore store;
    const auto key = store.OpenKey(path);
    return key ? key->ReadValue(name, 1 << 20) : std::nullopt;
}

void Write(const std::string& path, std::string_view name, ValueType type,
           std::vector<std::uint8_t> data) {
    SettingsStore store;
    auto key = store.CreateKey(path);
    QVERIFY(key);
    QVERIFY(key->WriteValue(name, type, data));
}

void Offer(DialogFixture& f, const std::string& interfaces) {
    f.Fake().interfaces = interfaces;
    f.Fake().methodsByInterface = {{"A", "a1,a2,spolecna"}, {"B", "b1,spolecna"}};
    f.Fake().methods = "x1,x2";
}

// Whether the store's database or its journal holds `bytes` anywhere, also in freed space.
bool StoreFilesContain(const QByteArray& bytes) {
    const QString dbPath = QString::fromStdString(SettingsStore::DefaultPath().string());
    for (const QString& file : {dbPath, dbPath + "-wal", dbPath + "-journal"}) {
        QFile db(file);
        if (db.open(QIODevice::ReadOnly) && db.readAll().contains(bytes))
            return true;
    }
    return false;
}

int SaveFailureLine() {
    return SourceLineOf(QStringLiteral("dialog/MainDialog.cpp"),
                        QStringLiteral("RaiseError(kSaveFailed"));
}

} // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartWritesNothing() {
        DialogFixture f;
        Offer(f, "A,B");
        f.Start();
        f.Choose(IDC_INTERFACE, 1);
        f.Choose(IDC_METHOD, 1);
        QVERIFY(!QFile::exists(QString::fromStdString(SettingsStore::DefaultPath().string())));
        QVERIFY(!QFile::exists(QString::fromStdString(DataProtection::DefaultKeyFile().string())));
        QCOMPARE(f.List(IDC_INTERFACE).currentText(), QStringLiteral("B"));
        QVERIFY(!f.Box(IDC_AUTO_SAVE).isChecked());
    }

    void everythingComesBackAfterARestart() {
        DialogFixture f;
        Offer(f, "A,B");
        f.Start();
        f.Choose(IDC_INTERFACE, 1);
        f.Choose(IDC_METHOD, 1); // "spolecna"
        const std::map<int, QString> typed{{IDC_URL, "https://b.example/služba"},
                                           {IDC_TICKET_FILE, "/t/vstupenka.xml"},
                                           {IDC_LOGIN, "uživatel"},
                                           {IDC_PASSWORD, "tajné heslo"},
                                           {IDC_CERTIFICATE_FILE, "/c/klíč.pfx"},
                                           {IDC_CERTIFICATE_THUMBPRINT, "ab cd"},
                                           {IDC_PROXY, "proxy:3128"},
                                           {IDC_REQUEST_FILE, "/r/vstup.xml"},
                                           {IDC_RESPONSE_FILE, "/r/výstup.xml"},
                                           {IDC_BINARY_FILE, "/r/data.p7s"},
                                           {IDC_TIMEOUT, "00:02:00"},
                                           {IDC_MAX_MESSAGE_SIZE, "999999"}};
        for (const auto& [id, text] : typed)
            f.Edit(id).setText(text);
        const std::vector<int> checked{IDC_HTTP_DIGEST, IDC_UNTRUSTED_SSL, IDC_USE_MTOM,
                                       IDC_AUTO_SAVE};
        for (const int id : checked)
            f.Box(id).setChecked(true);
        f.List(IDC_SECURITY_PROTOCOL).setCurrentIndex(5);
        const BoxWatcher boxes;
        QTest::mouseClick(f.dialog->Control(IDC_SAVE_SETTINGS), Qt::LeftButton);
        QVERIFY(boxes.Boxes().empty());

        // The same method under A keeps a set of its own.
        f.Choose(IDC_INTERFACE, 0);
        QCOMPARE(f.List(IDC_METHOD).currentText(), QStringLiteral("a1"));
        f.Choose(IDC_METHOD, 2);
        QCOMPARE(f.List(IDC_METHOD).currentText(), QStringLiteral("spolecna"));
        QVERIFY(f.Edit(IDC_REQUEST_FILE).text().isEmpty());
        f.Edit(IDC_REQUEST_FILE).setText("/a/jiny.xml");
        SaveFromButton(f);

        f.Start(); // a restart: the last saved interface is A
        QCOMPARE(f.List(IDC_INTERFACE).currentText(), QStringLiteral("A"));
        QCOMPARE(f.Edit(IDC_REQUEST_FILE).text(), QStringLiteral("/a/jiny.xml"));
        f.Choose(IDC_INTERFACE, 1);
        QCOMPARE(f.List(IDC_METHOD).currentText(), QStringLiteral("spolecna"));
        for (const auto& [id, text] : typed)
            QCOMPARE(f.Edit(id).text(), text);
        for (const int id : checked)
            QVERIFY(f.Box(id).isChecked());
        QVERIFY(!f.Box(IDC_PLAIN_TEXT).isChecked());
        QCOMPARE(f.List(IDC_SECURITY_PROTOCOL).currentText(), QStringLiteral("Tls13"));
    }

    void storedNamesNoLongerOfferedSelectItemZero() {
        DialogFixture f;
        Write(kRoot, "Interface", ValueType::String, Bytes(std::string_view("Zmizele\0", 8)));
        Write(kRoot + "\\A", "Method", ValueType::String, Bytes(std::string_view("zmizela\0", 8)));
        Write(kRoot + "\\A", "Url", ValueType::String, Bytes(std::string_view("http://a\0", 9)));
        Write(kRoot + "\\A\\a1", "Timeout", ValueType::String, Bytes(std::string_view("42\0", 3)));
        Offer(f, "B,A");
        f.Start();
        QCOMPARE(f.List(IDC_INTERFACE).currentText(), QStringLiteral("A"));
        QCOMPARE(f.Edit(IDC_URL).text(), QStringLiteral("http://a"));
        QCOMPARE(f.List(IDC_METHOD).currentText(), QStringLiteral("a1"));
        QCOMPARE(f.Edit(IDC_TIMEOUT).text(), QStringLiteral("42"));
    }

    void storedTextSelectsByItsBeginning_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("selected");
        QTest::newRow("Tls is Tls, not Tls11") << QByteArray("Tls") << "Tls";
        QTest::newRow("case ignored") << QByteArray("tLS12") << "Tls12";
        QTest::newRow("unknown selects Výchozí") << QByteArray("Ssl2") << "Výchozí";
        QTest::newRow("empty selects item 0") << QByteArray("") << "Výchozí";
        QTest::newRow("too long for 10 bytes") << QByteArray("Tls12-dlouhy") << "Výchozí";
    }
    void storedTextSelectsByItsBeginning() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, selected);
        DialogFixture f;
        std::vector<std::uint8_t> data(stored.begin(), stored.end());
        data.push_back(0);
        Write(kRoot + "\\A", "SecurityProtocol", ValueType::String, data);
        Offer(f, "A");
        f.Start();
        QCOMPARE(f.List(IDC_SECURITY_PROTOCOL).currentText(), selected);
    }

    void longInterfaceNameIsStoredAsItsFirst19Bytes() {
        DialogFixture f;
        Offer(f, "RozhraniSDlouhymNazvemNavic");
        f.Fake().methods = "m";
        f.Start();
        f.Edit(IDC_URL).setText("http://dlouhe");
        SaveFromButton(f);
        QCOMPARE(Stored(kRoot, "Interface")->data,
                 Bytes(std::string_view("RozhraniSDlouhymNaz\0", 20)));
        QVERIFY(Stored(kRoot + "\\RozhraniSDlouhymNaz", "Url"));
        f.Start();
        QCOMPARE(f.Edit(IDC_URL).text(), QStringLiteral("http://dlouhe"));
    }

    void unreadableAndMissingValues() {
        DialogFixture f;
        Offer(f, "A,B");
        f.Fake().methodsByInterface.clear();
        Write(kRoot + "\\A", "PlainText", ValueType::DWord, {1, 0, 0, 0});
        Write(kRoot + "\\A", "Url", ValueType::String, std::vector<std::uint8_t>(301, 'u'));
        Write(kRoot + "\\B", "Login", ValueType::String, Bytes(std::string_view("jan\0", 4)));
        f.Start();
        QVERIFY(f.Box(IDC_PLAIN_TEXT).isChecked());
        QVERIFY(f.Edit(IDC_URL).text().isEmpty()); // 300 characters do not fit 255 bytes
        f.Edit(IDC_URL).setText("napsano");
        f.Choose(IDC_INTERFACE, 1);
        // B has no "PlainText": the box stays as A left it; B's missing "Url" empties the field.
        QVERIFY(f.Box(IDC_PLAIN_TEXT).isChecked());
        QVERIFY(f.Edit(IDC_URL).text().isEmpty());
        QCOMPARE(f.Edit(IDC_LOGIN).text(), QStringLiteral("jan"));
    }

    void autoSave_data() {
        QTest::addColumn<bool>("autoSave");
        QTest::addColumn<bool>("runFails");
        QTest::newRow("unchecked: nothing saved") << false << false;
        QTest::newRow("checked, the run fails: saved all the same") << true << true;
    }
    void autoSave() {
        QFETCH(bool, autoSave);
        QFETCH(bool, runFails);
        DialogFixture f;
        Offer(f, "A");
        Write(kRoot, "SaveSettings", ValueType::DWord, {1, 0, 0, 0});
        f.Start();
        QVERIFY(f.Box(IDC_AUTO_SAVE).isChecked());
        f.Box(IDC_AUTO_SAVE).setChecked(autoSave);
        f.Edit(IDC_URL).setText("http://beh");
        f.Fake().failCall = runFails;
        f.Fake().message = "Volání selhalo";
        const BoxWatcher boxes;
        f.Run();
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(Stored(kRoot, "SaveSettings")->data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
        QCOMPARE(Stored(kRoot + "\\A", "Url").has_value(), autoSave);
        f.Start();
        QVERIFY(f.Box(IDC_AUTO_SAVE).isChecked());
    }

    void emptyFieldIsOneZeroByte() {
        DialogFixture f;
        Offer(f, "A");
        f.Start();
        SaveFromButton(f);
        QCOMPARE(Stored(kRoot + "\\A", "Url")->data, std::vector<std::uint8_t>{0});
        QCOMPARE(Stored(kRoot + "\\A", "Url")->type, ValueType::String);
        QCOMPARE(Stored(kRoot + "\\A\\a1", "Timeout")->data, std::vector<std::uint8_t>{0});
        f.Start();
        QVERIFY(f.Edit(IDC_URL).text().isEmpty());
    }

    void emptyInterfaceNameIsAKeyOfItsOwn() {
        DialogFixture f;
        Offer(f, "");
        f.Fake().methods = "";
        f.Start();
        f.Edit(IDC_URL).setText("http://bez-rozhrani");
        SaveFromButton(f);
        QVERIFY(!Stored(kRoot, "Url"));
        QCOMPARE(Stored(kRoot + "\\", "Url")->data,
                 Bytes(std::string_view("http://bez-rozhrani\0", 20)));
        f.Start();
        QCOMPARE(f.Edit(IDC_URL).text(), QStringLiteral("http://bez-rozhrani"));
    }

    void passwordIsSealed() {
        DialogFixture f;
        Offer(f, "A");
        f.Start();
        f.Edit(IDC_PASSWORD).setText("VelmiTajneHeslo42");
        SaveFromButton(f);
        const auto stored = Stored(kRoot + "\\A", "Password");
        QCOMPARE(stored->type, ValueType::Binary);
        const QString dbPath = QString::fromStdString(SettingsStore::DefaultPath().string());
        for (const QString& file : {dbPath, dbPath + "-wal", dbPath + "-journal"}) {
            QFile db(file);
            if (db.open(QIODevice::ReadOnly))
                QVERIFY(!db.readAll().contains("VelmiTajneHeslo42"));
        }
        struct stat info {};
        QCOMPARE(::stat(DataProtection::DefaultKeyFile().c_str(), &info), 0);
        QCOMPARE(info.st_mode & 0777U, 0600U);
        f.Start();
        QCOMPARE(f.Edit(IDC_PASSWORD).text(), QStringLiteral("VelmiTajneHeslo42"));
    }

    void legacyTextPasswordIsReadThenSealed() {
        DialogFixture f;
        Write(kRoot + "\\A", "Password", ValueType::String,
              Bytes(std::string_view("stare heslo\0", 12)));
        Offer(f, "A");
        f.Start();
        QCOMPARE(f.Edit(IDC_PASSWORD).text(), QStringLiteral("stare heslo"));
        SaveFromButton(f);
        QCOMPARE(Stored(kRoot + "\\A", "Password")->type, ValueType::Binary);
        f.Start();
        QCOMPARE(f.Edit(IDC_PASSWORD).text(), QStringLiteral("stare heslo"));
    }

    void unopenableBlobEmptiesThePassword_data() {
        QTest::addColumn<int>("damage");
        QTest::newRow("a byte changed") << 0;
        QTest::newRow("cut short") << 1;
        QTest::newRow("sealed under another key") << 2;
        QTest::newRow("a legacy text too long for 50 bytes") << 3;
    }
    void unopenableBlobEmptiesThePassword() {
        QFETCH(int, damage);
        DialogFixture f;
        Offer(f, "A");
        f.Start();
        f.Edit(IDC_PASSWORD).setText("heslo");
        f.Edit(IDC_LOGIN).setText("jan");
        SaveFromButton(f);
        auto blob = Stored(kRoot + "\\A", "Password")->data;
        if (damage == 0)
            blob.back() ^= 0x01U;
        if (damage == 1)
            blob.resize(blob.size() / 2);
        if (damage == 2) {
            const QTemporaryDir other;
            blob = *DataProtection(other.filePath("jiny.key").toStdString()).Protect("heslo");
        }
        if (damage == 3)
            Write(kRoot + "\\A", "Password", ValueType::String, std::vector<std::uint8_t>(60, 'p'));
        else
            Write(kRoot + "\\A", "Password", ValueType::Binary, blob);
        f.Start();
        QVERIFY(f.Edit(IDC_PASSWORD).text().isEmpty());
        QCOMPARE(f.Edit(IDC_LOGIN).text(), QStringLiteral("jan"));
    }

    void proxyIsSealedWhenItCarriesCredentials_data() {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<QByteArray>("secret"); // never in the store's files when sealed
        QTest::newRow("URL with user and password")
            << "http://jan.novak:Pr0xyHeslo@proxy.example:3128" << true << QByteArray("Pr0xyHeslo");
        QTest::newRow("host and port with user and password")
            << "jan:Pr0xyHeslo@10.0.0.1:8080" << true << QByteArray("Pr0xyHeslo");
        QTest::newRow("Czech password")
            << "http://jan:žluťoučký@proxy:3128" << true << QByteArray("žluťoučký");
        QTest::newRow("user only")
            << "https://jan.novak@proxy.example:3128" << true << QByteArray("jan.novak");
        QTest::newRow("no credentials: a text as before")
            << "http://proxy.example:3128" << false << QByteArray();
        QTest::newRow("empty: one zero byte as before") << "" << false << QByteArray();
    }
    void proxyIsSealedWhenItCarriesCredentials() {
        QFETCH(QString, proxy);
        QFETCH(bool, sealed);
        QFETCH(QByteArray, secret);
        DialogFixture f;
        Offer(f, "A");
        f.Start();
        f.Edit(IDC_PROXY).setText(proxy);
        f.Edit(IDC_URL).setText("http://sluzba");
        SaveFromButton(f);
        const auto stored = Stored(kRoot + "\\A", "Proxy");
        QVERIFY(stored);
        if (sealed) {
            QCOMPARE(stored->type, ValueType::Binary);
            QVERIFY(!StoreFilesContain(secret));
        } else {
            QCOMPARE(*stored, (StoredValue{ValueType::String, Bytes(proxy.toStdString() + '\0')}));
        }
        f.Start();
        QCOMPARE(f.Edit(IDC_PROXY).text(), proxy);
        QCOMPARE(f.Edit(IDC_URL).text(), QStringLiteral("http://sluzba"));
    }

    void proxyStoredInClearStillLoadsAndIsSealedAtTheNextSave() {
        DialogFixture f;
        const std::string earlier = "http://jan:StareHeslo7@proxy.example:3128";
        // As an earlier version wrote it, between the values around it.
        Write(kRoot + "\\A", "Url", ValueType::String, Bytes(std::string_view("http://a\0", 9)));
        Write(kRoot + "\\A", "Proxy", ValueType::String, Bytes(earlier + '\0'));
        Write(kRoot + "\\A", "UseMtom", ValueType::DWord, {1, 0, 0, 0});
        QVERIFY(StoreFilesContain("StareHeslo7"));
        Offer(f, "A");
        f.Start();
        QCOMPARE(f.Edit(IDC_PROXY).text().toStdString(), earlier);
        QVERIFY(f.Box(IDC_USE_MTOM).isChecked());
        SaveFromButton(f);
        QCOMPARE(Stored(kRoot + "\\A", "Proxy")->type, ValueType::Binary);
        // The clear text is gone from the file, not only from the value.
        QVERIFY(!StoreFilesContain("StareHeslo7"));
        f.Start();
        QCOMPARE(f.Edit(IDC_PROXY).text().toStdString(), earlier);
    }

    void unreadableProxyEmptiesTheField_data() {
        QTest::addColumn<int>("damage");
        QTest::newRow("sealed, a byte changed") << 0;
        QTest::newRow("sealed under another key") << 1;
        QTest::newRow("a text too long for 255 bytes") << 2;
    }
    void unreadableProxyEmptiesTheField() {
        QFETCH(int, damage);
        DialogFixture f;
        Offer(f, "A");
        f.Start();
        f.Edit(IDC_PROXY).setText("http://jan:heslo@proxy:3128");
        f.Edit(IDC_URL).setText("http://sluzba");
        SaveFromButton(f);
        auto blob = Stored(kRoot + "\\A", "Proxy")->data;
        if (damage == 0) {
            blob.back() ^= 0x01U;
        } else if (damage == 1) {
            const QTemporaryDir other;
            blob = *DataProtection(other.filePath("jiny.key").toStdString())
                        .Protect("http://jan:heslo@proxy:3128");
        }
        if (damage == 2)
            Write(kRoot + "\\A", "Proxy", ValueType::String, std::vector<std::uint8_t>(256, 'p'));
        else
            Write(kRoot + "\\A", "Proxy", ValueType::Binary, blob);
        f.Start();
        QVERIFY(f.Edit(IDC_PROXY).text().isEmpty());
        QCOMPARE(f.Edit(IDC_URL).text(), QStringLiteral("http://sluzba"));
    }

    void failedSaveKeepsTheDialogOpen_data() {
        QTest::addColumn<int>("breakage");
        QTest::newRow("damaged database file") << 0;
        QTest::newRow("folder cannot be made") << 1;
    }
    void failedSaveKeepsTheDialogOpen() {
        QFETCH(int, breakage);
        DialogFixture f;
        Offer(f, "A,B");
        const QString dbPath = QString::fromStdString(SettingsStore::DefaultPath().string());
        const QString folder = QFileInfo(dbPath).absolutePath();
        QByteArray garbage(4096, '\x5a');
        if (breakage == 0) {
            QDir().mkpath(folder);
            QFile file(dbPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        } else {
            // A plain file where the settings folder should be: even root cannot write there.
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        f.Start();
        QCOMPARE(f.List(IDC_INTERFACE).currentText(), QStringLiteral("A")); // defaults
        f.dialog->show();
        f.Edit(IDC_URL).setText("http://neztratit");
        const BoxWatcher boxes;
        QTest::mouseClick(f.dialog->Control(IDC_SAVE_SETTINGS), Qt::LeftButton);
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(boxes.Boxes()[0].text,
                 "Chyba: nepodařilo se uložit nastavení aplikace\nsoubor: MainDialog.cpp řádek: " +
                     QByteArray::number(SaveFailureLine()));
        QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Warning);
        QVERIFY(f.dialog->isVisible());
        QCOMPARE(f.Edit(IDC_URL).text(), QStringLiteral("http://neztratit"));
        if (breakage == 0) {
            QFile file(dbPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), garbage);
        }
    }

private:
    static void SaveFromButton(const DialogFixture& f) {
        const BoxWatcher boxes;
        QTest::mouseClick(f.dialog->Control(IDC_SAVE_SETTINGS), Qt::LeftButton);
        QVERIFY(boxes.Boxes().empty());
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "test_settings_dialog.moc"
