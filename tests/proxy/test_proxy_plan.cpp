// The plan of a call, made without a server and without a file: what the interface, its method
// and the parameters decide (address, transfer settings, authentication, request path, header
// blocks, certificate, answer handling), and the input errors in the words the user reads.

#include "ProxyTestSupport.h"
#include "call/CallPlan.h"
#include "common/Parameters.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace quendarix;
using namespace quendarix::test;

namespace {

// The operations are chosen for name matching: "Add" also begins "AddMany", while "Sub" stands
// alone and has no SOAP action. An empty address stands for a description that names no service
// address.
Interface Calculator(const std::string& address = "http://calc.example/ws") {
    Interface service;
    service.name = "Kalkulačka";
    service.address = address;
    service.operations = {{"Add", "urn:add", "document", "literal", {}},
                          {"AddMany", "urn:add-many", "document", "literal", {}},
                          {"Sub", "", "document", "literal", {}}};
    return service;
}

// "Name=value" items, applied in order (a later one replaces an earlier one).
void Fill(Parameters& parameters, const QStringList& values) {
    // Splits at the first equals sign, so a value may contain further ones, but an item must have
    // at least one. Blanks are kept: "Url= \t " sets Url to a blank, a tab and a blank, which
    // leaves the trimming to the code under test.
    for (const QString& item : values) {
        const qsizetype equals = item.indexOf(u'=');
        parameters.Set(Std(item.left(equals).toUtf8()), Std(item.mid(equals + 1).toUtf8()));
    }
}

// A call that plans: a method and a request, with `values` on top.
QStringList Valid(const QStringList& values = {}) {
    // The given values come last, so they replace the defaults: Valid({"Method=Mul"}) ends with
    // the method "Mul" and keeps the input file. That file need not exist, because planning does
    // not open it.
    return QStringList{"Method=Add", "InputFile=/nowhere/request.xml"} + values;
}

// Passes the length along, since a string_view need not end with a zero.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Relies on the path's native text being made of char, as on Linux; where it is wchar_t this does
// not compile.
QString QPath(const std::filesystem::path& path) {
    return Q(std::string_view(path.native()));
}

} // namespace

// The tests follow one pattern: build an interface, fill the parameters, call PlanCall, and
// compare fields of the returned plan. Nothing is sent. The plan points into the interface it was
// given, so the interface has to outlive the plan in these tests as in other callers.
class PlanTest : public QObject {
    Q_OBJECT
private slots:
    // The row values must have exactly the types of the columns, because Qt Test checks them at
    // run time. That is why the numbers are written as 60L and quint64{65536}; a plain literal is
    // accepted for a QString column.
    void transfer_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<long>("timeout");
        QTest::addColumn<quint64>("limit");
        QTest::addColumn<TlsVersion>("tls");
        QTest::addColumn<bool>("verifyPeer");

        const QString wsdl = QStringLiteral("http://calc.example/ws");
        QTest::newRow("defaults") << Valid() << wsdl << QString() << 60L << quint64{65536}
                                  << TlsVersion::Default << true;
        // The URL from the form replaces the address in the interface, after blanks and tabs are
        // cut from both ends.
        QTest::newRow("the form's URL, trimmed, before the WSDL's")
            << Valid({"Url= \t https://jinde.example/x \t"}) << "https://jinde.example/x"
            << QString() << 60L << quint64{65536} << TlsVersion::Default << true;
        // A URL of blanks alone counts as not filled in, so the address falls back to the
        // interface's.
        QTest::newRow("blank URL: the WSDL's") << Valid({"Url= \t "}) << wsdl << QString() << 60L
                                               << quint64{65536} << TlsVersion::Default << true;
        QTest::newRow("proxy trimmed")
            << Valid({"Proxy= http://proxy.example:3128 "}) << wsdl << "http://proxy.example:3128"
            << 60L << quint64{65536} << TlsVersion::Default << true;
        QTest::newRow("time-out in seconds, limit in bytes")
            << Valid({"Timeout=90", "MaxMessageSize=1048576"}) << wsdl << QString() << 90L
            << quint64{1048576} << TlsVersion::Default << true;
        // 1 * 3600 + 0 * 60 + 5 = 3605 seconds.
        QTest::newRow("time-out as hh:mm:ss")
            << Valid({"Timeout=01:00:05"}) << wsdl << QString() << 3605L << quint64{65536}
            << TlsVersion::Default << true;
        // The protocol's name is matched without regard to letter case, unlike the names of
        // methods.
        QTest::newRow("TLS pinned, any letter case")
            << Valid({"SecurityProtocol=tls12"}) << wsdl << QString() << 60L << quint64{65536}
            << TlsVersion::Tls12 << true;
        QTest::newRow("Tls is TLS 1.0") << Valid({"SecurityProtocol=Tls"}) << wsdl << QString()
                                        << 60L << quint64{65536} << TlsVersion::Tls10 << true;
        // The switch and the field have opposite senses: allowing an untrusted certificate turns
        // verifyPeer off.
        QTest::newRow("server certificate not verified")
            << Valid({"AllowUnstrustedSslCertificate=TRUE"}) << wsdl << QString() << 60L
            << quint64{65536} << TlsVersion::Default << false;
    }

    // Checks all transfer settings for each row, so a row that changes one value also shows that
    // the others keep their defaults.
    void transfer() {
        QFETCH(QStringList, values);
        const Interface service = Calculator();
        Parameters parameters;
        Fill(parameters, values);
        const CallPlan plan = PlanCall(&service, parameters);
        QTEST(Q(plan.http.url), "url");
        QTEST(Q(plan.http.proxy), "proxy");
        QTEST(plan.http.timeoutSeconds, "timeout");
        // Converted to the column's exact type, since QTEST compares equal types and 64-bit
        // integers can be different types on different platforms.
        QTEST(quint64{plan.http.maxAnswerBytes}, "limit");
        QTEST(plan.http.tls, "tls");
        QTEST(plan.http.verifyPeer, "verifyPeer");
        // Nothing of the request is decided yet.
        QVERIFY(plan.http.body == nullptr);
        QVERIFY(plan.http.answer == nullptr);
        QVERIFY(plan.http.certificate == nullptr);
    }

    // A method is found by its exact name or, failing that, by a beginning that fits one name
    // alone.
    void method_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("action");
        // "Add" begins two names, so the exact match has to be tried first; otherwise this method
        // could never be called by its full name without being ambiguous.
        QTest::newRow("exact name, though a longer one begins with it") << "Add"
                                                                        << "Add"
                                                                        << "urn:add";
        // "AddM" is the beginning of "AddMany" and of no other operation, so the shortened name is
        // enough. The plan carries the full name.
        QTest::newRow("the one name it begins") << "AddM"
                                                << "AddMany"
                                                << "urn:add-many";
        // An operation without an action is no error; the action in the plan stays empty.
        QTest::newRow("no SOAP action") << "Sub"
                                        << "Sub"
                                        << "";
    }

    void method() {
        QFETCH(QString, method);
        Interface service = Calculator();
        // Set apart from what Calculator gives, so that the check below shows the version being
        // taken from the interface.
        service.version = SoapVersion::Soap12;
        Parameters parameters;
        Fill(parameters, Valid({"Method=" + method}));
        const CallPlan plan = PlanCall(&service, parameters);
        // The plan refers to the caller's own interface, not to a copy, so the interface must stay
        // alive and unmoved while the plan is in use.
        QCOMPARE(plan.service, &service);
        QCOMPARE(plan.portVersion, SoapVersion::Soap12);
        // The operation must point to an element of the interface's own list. Code that adds or
        // removes operations after planning can leave this pointer dangling.
        QVERIFY(plan.operation >= service.operations.data() &&
                plan.operation < service.operations.data() + service.operations.size());
        QTEST(Q(plan.operation->name), "operation");
        QTEST(Q(plan.http.soapAction), "action");
    }

    // The user's identity travels in one of two places: HTTP authentication or a UsernameToken in
    // the SOAP header. With a user, exactly one of the two columns is set; without a user both are
    // None, whatever the chosen password security.
    void authentication_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<HttpAuth::Scheme>("scheme");
        QTest::addColumn<UsernameToken>("token");

        using Scheme = HttpAuth::Scheme;
        // An unset choice is read as "Hashed", which gives the digest form of the token.
        QTest::newRow("no choice: the digest in the SOAP header")
            << QStringList{"User=jan"} << Scheme::None << UsernameToken::PasswordDigest;
        QTest::newRow("Hashed") << QStringList{"User=jan", "PasswordSecurity=hashed"}
                                << Scheme::None << UsernameToken::PasswordDigest;
        QTest::newRow("Plain-text") << QStringList{"User=jan", "PasswordSecurity=Plain-text"}
                                    << Scheme::None << UsernameToken::PasswordText;
        QTest::newRow("Http-basic") << QStringList{"User=jan", "PasswordSecurity=Http-basic"}
                                    << Scheme::Basic << UsernameToken::None;
        QTest::newRow("Http-digest") << QStringList{"User=jan", "PasswordSecurity=HTTP-DIGEST"}
                                     << Scheme::Digest << UsernameToken::None;
        // The chosen scheme has no effect as long as there is no user to authenticate.
        QTest::newRow("no user, Http-basic")
            << QStringList{"PasswordSecurity=Http-basic"} << Scheme::None << UsernameToken::None;
        QTest::newRow("no user, Plain-text")
            << QStringList{"PasswordSecurity=Plain-text"} << Scheme::None << UsernameToken::None;
    }

    void authentication() {
        QFETCH(QStringList, values);
        QFETCH(HttpAuth::Scheme, scheme);
        const Interface service = Calculator();
        Parameters parameters;
        // A password is set in all rows, even those without a user, so the last check has
        // something that could have leaked into the plan.
        Fill(parameters, Valid(values + QStringList{"Pwd=Plan-Secret-1"}));
        const CallPlan plan = PlanCall(&service, parameters);
        QCOMPARE(plan.http.auth.scheme, scheme);
        // The user name enters the HTTP settings just when an HTTP scheme was chosen. For a token
        // it stays out of them.
        QCOMPARE(Q(plan.http.auth.user),
                 scheme == HttpAuth::Scheme::None ? QString() : QStringLiteral("jan"));
        QTEST(plan.usernameToken, "token");
        // The plan's own user field is filled regardless of where the name will be sent, and is
        // empty when no user was given.
        QCOMPARE(Q(plan.user), Q(parameters.Value(Param::User)));
        // The password joins the transfer only when it is sent.
        QVERIFY(plan.http.auth.password.empty());
    }

    // The request comes from the form's text or from a file, and the unused one of the two fields
    // stays empty. It is Streamed when it is a file with no binary data to go with it, and Staged
    // otherwise. The "what" column is the name of the source in the words shown to the user.
    void request_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("file");
        QTest::addColumn<RequestPath>("path");
        QTest::addColumn<QString>("binary");

        const QString inputFile = QStringLiteral("Soubor se vstupními daty");
        QTest::newRow("a file alone goes as it is")
            << QStringList{"InputFile=/in/request.xml"} << inputFile << QString()
            << "/in/request.xml" << RequestPath::Streamed << QString();
        QTest::newRow("a file with binary data is staged")
            << QStringList{"InputFile=/in/request.xml", "RequestBinaryFile= /in/data.bin "}
            << inputFile << QString() << "/in/request.xml" << RequestPath::Staged << "/in/data.bin";
        // A name of blanks and tabs counts as no binary file, so the request is still Streamed.
        QTest::newRow("blank binary file: none")
            << QStringList{"InputFile=/in/request.xml", "RequestBinaryFile= \t"} << inputFile
            << QString() << "/in/request.xml" << RequestPath::Streamed << QString();
        QTest::newRow("the form's data is staged")
            << QStringList{"RequestData=<Add/>"} << "data požadavku"
            << "<Add/>" << QString() << RequestPath::Staged << QString();
        // The form's text wins, and the file name is dropped from the plan rather than kept beside
        // it.
        QTest::newRow("the form's data before the file")
            << QStringList{"RequestData=<Add/>", "InputFile=/in/request.xml"} << "data požadavku"
            << "<Add/>" << QString() << RequestPath::Staged << QString();
    }

    void request() {
        QFETCH(QStringList, values);
        QFETCH(QString, binary);
        const Interface service = Calculator();
        Parameters parameters;
        // Valid is not used here, because its default input file would be present in all rows and
        // the case with the form's data alone would no longer be tested.
        Fill(parameters, QStringList{"Method=Add"} + values);
        const CallPlan plan = PlanCall(&service, parameters);
        QTEST(Q(plan.request.what), "what");
        QTEST(Q(plan.request.text), "text");
        QTEST(QPath(plan.request.file), "file");
        QTEST(plan.path, "path");
        QCOMPARE(QPath(plan.binaryFile), binary);
        // The label is built around the file name even when there is none, and then it holds an
        // empty pair of quotation marks. Check binaryFile, not this label, to learn whether there
        // is binary data.
        QCOMPARE(Q(plan.binaryName),
                 QStringLiteral("Soubor s binárními daty „") + binary + QStringLiteral("“"));
    }

    // Header blocks are wanted for a ticket, for a UsernameToken, or for both. The sources of the
    // ticket are told apart by their labels, so the rows can show which one was taken.
    void headerBlocks_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("ticketFrom"); // empty: no ticket
        QTest::addColumn<bool>("wanted");

        QTest::newRow("none") << QStringList{} << QString() << false;
        QTest::newRow("ticket from the form's data")
            << QStringList{"TicketData=<t/>"} << "data vstupenky" << true;
        QTest::newRow("ticket from its file")
            << QStringList{"TicketFile=/in/ticket.xml"} << "Souboru se vstupenkou" << true;
        // As with the request, the form's data takes precedence over the file.
        QTest::newRow("the form's ticket before the file")
            << QStringList{"TicketData=<t/>", "TicketFile=/in/ticket.xml"} << "data vstupenky"
            << true;
        // A blank file name leaves the ticket unset, so nothing tries to read a file without a
        // name later on.
        QTest::newRow("blank ticket file: none")
            << QStringList{"TicketFile=  "} << QString() << false;
        // No password security is chosen, so the default token applies, and that token needs a
        // header block.
        QTest::newRow("UsernameToken alone") << QStringList{"User=jan"} << QString() << true;
        // With an HTTP scheme the user is sent outside the SOAP message, so a user name alone does
        // not call for header blocks.
        QTest::newRow("HTTP authentication puts none in the header")
            << QStringList{"User=jan", "PasswordSecurity=Http-digest"} << QString() << false;
    }

    // The ticket is optional in the plan, so its label is compared just when it is there. The
    // check before it makes sure that its absence was expected.
    void headerBlocks() {
        QFETCH(QStringList, values);
        QFETCH(QString, ticketFrom);
        const Interface service = Calculator();
        Parameters parameters;
        Fill(parameters, Valid(values));
        const CallPlan plan = PlanCall(&service, parameters);
        QCOMPARE(plan.ticket.has_value(), !ticketFrom.isEmpty());
        if (plan.ticket)
            QCOMPARE(Q(plan.ticket->what), ticketFrom);
        QTEST(plan.WantsHeaderBlocks(), "wanted");
    }

    // A client certificate is suggested when the call goes over HTTPS and neither a file nor a
    // thumbprint was given. Over plain HTTP, or with a certificate already named, the hint would
    // be of no use.
    void certificate_data() {
        QTest::addColumn<QString>("address"); // the WSDL's
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("thumbprint");
        QTest::addColumn<bool>("suggest"); // a plain HTTP 400 hints at a client certificate

        const QString http = QStringLiteral("http://calc.example/ws");
        const QString https = QStringLiteral("https://calc.example/ws");
        // A SHA-1 thumbprint is 20 bytes, hence 40 hexadecimal digits. The plan holds it in
        // capitals and without separators.
        const QString digits = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
        QTest::newRow("none over HTTP") << http << QStringList{} << QString() << QString() << false;
        QTest::newRow("none over HTTPS")
            << https << QStringList{} << QString() << QString() << true;
        // The address actually called decides, not the one in the interface: here the interface
        // says http and the form HTTPS. The scheme is recognised in capitals as well.
        QTest::newRow("none, the form's URL in capitals")
            << http << QStringList{"Url=HTTPS://calc.example/ws"} << QString() << QString() << true;
        QTest::newRow("a file, trimmed") << https << QStringList{"CertificateFile= /c/klient.pfx "}
                                         << "/c/klient.pfx" << QString() << false;
        // The text starts with U+200E, an invisible left-to-right mark, and mixes blanks, colons
        // and small letters. All of these must be removed or converted: 8 pairs with blanks and 12
        // with colons leave the 40 digits in capitals.
        QTest::newRow("a thumbprint as a certificate dialog shows it")
            << https
            << QStringList{"CertificateThumbprint=\u200E01 23 45 67 89 ab cd ef 01:23:45:67:89:ab:"
                           "cd:ef:01:23:45:67"}
            << QString() << digits << false;
        // Both are kept in the plan; neither replaces the other at this stage.
        QTest::newRow("both") << https
                              << QStringList{"CertificateFile=/c/klient.pfx",
                                             "CertificateThumbprint=" + digits.toLower()}
                              << "/c/klient.pfx" << digits << false;
    }

    void certificate() {
        QFETCH(QString, address);
        QFETCH(QStringList, values);
        QFETCH(QString, file);
        // The address varies by row, because whether it is HTTP or HTTPS is part of the rule under
        // test.
        const Interface service = Calculator(Std(address.toUtf8()));
        Parameters parameters;
        Fill(parameters, Valid(values));
        const CallPlan plan = PlanCall(&service, parameters);
        QCOMPARE(QPath(plan.certificateFile), file);
        QTEST(Q(plan.thumbprint), "thumbprint");
        // Either source is enough for a certificate to be wanted. The expected value is worked out
        // from the plan's own two fields, so the method cannot drift away from them.
        QCOMPARE(plan.WantsCertificate(),
                 !plan.certificateFile.empty() || !plan.thumbprint.empty());
        QTEST(plan.suggestCertificate, "suggest");
    }

    // Attachments become files when two things hold: UseMtomFiles is on and an output file is
    // named. Folder and stem are then derived from that file's path; otherwise both stay empty and
    // the attachments remain inline.
    void answer_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("folder"); // where attachments go as files; empty: inline
        QTest::addColumn<QString>("stem");

        // The switch alone is not enough, since without an output file there is no folder or stem
        // to derive. This is no error.
        QTest::newRow("no output file: attachments inline")
            << QStringList{"UseMtomFiles=true"} << QString() << QString();
        // "/out/odpoved.xml" is split into the folder "/out" and the stem "odpoved".
        QTest::newRow("attachments beside the output file")
            << QStringList{"OutputFile=/out/odpoved.xml", "UseMtomFiles=true"} << "/out"
            << "odpoved";
        // A name without a folder gives ".", because an empty folder would mean inline. Just the
        // last extension is cut off, so "odpoved.v2.xml" keeps its ".v2".
        QTest::newRow("an output file in the current folder")
            << QStringList{"OutputFile=odpoved.v2.xml", "UseMtomFiles=True"} << "."
            << "odpoved.v2";
        QTest::newRow("files not asked for: inline")
            << QStringList{"OutputFile=/out/odpoved.xml", "UseMtomFiles=false"} << QString()
            << QString();
    }

    void answer() {
        QFETCH(QStringList, values);
        const Interface service = Calculator();
        Parameters parameters;
        Fill(parameters, Valid(values));
        const CallPlan plan = PlanCall(&service, parameters);
        // The output path is the parameter's text, also in the row where attachments are not saved
        // as files.
        QCOMPARE(Q(plan.outputPath), Q(parameters.Value(Param::OutputFile)));
        QTEST(QPath(plan.attachments.folder), "folder");
        QTEST(Q(plan.attachments.stem), "stem");
    }

    void mtom() {
        const Interface service = Calculator();
        for (const bool use : {false, true}) {
            Parameters parameters;
            // The case for false leaves the value empty, which is the same as a switch that was
            // never set.
            Fill(parameters, Valid({use ? "UseMtom=true" : "UseMtom="}));
            QCOMPARE(PlanCall(&service, parameters).useMtom, use);
        }
    }

    // The plan reads, writes and creates nothing: files that do not exist, an output folder
    // that does not exist, and no file made beside a named output.
    void touchesNoFile() {
        QTemporaryDir dir;
        const Interface service = Calculator();
        Parameters parameters;
        // Names a file for each role at once, so that planning passes through the handling of all
        // of them. Apart from the temporary folder itself nothing here exists, so an attempt to
        // open one of the inputs could show up as an error.
        Fill(parameters,
             {"Method=Add", "InputFile=/nowhere/request.xml", "RequestBinaryFile=/nowhere/data.bin",
              "TicketFile=/nowhere/ticket.xml", "CertificateFile=/nowhere/klient.pfx",
              "OutputFile=" + dir.filePath(QStringLiteral("answer.xml")), "UseMtomFiles=true"});
        const CallPlan plan = PlanCall(&service, parameters);
        QCOMPARE(QPath(plan.certificateFile), QStringLiteral("/nowhere/klient.pfx"));
        // Hidden entries are included, since a temporary file made beside the output could have a
        // name beginning with a dot. The entries "." and ".." are left out, because they would
        // keep the folder from ever counting as empty.
        QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        Parameters missingFolder;
        // A missing output folder is not reported while planning; the path is passed on as it was
        // given.
        Fill(missingFolder, Valid({"OutputFile=/nowhere/at/all/answer.xml"}));
        QCOMPARE(Q(PlanCall(&service, missingFolder).outputPath),
                 QStringLiteral("/nowhere/at/all/answer.xml"));
    }

    // Messages are compared in full, because the user reads them as they stand; a change of
    // wording in the library has to be repeated here. The rows at the end hold two errors apiece
    // and fix the order of the checks: interface, method, parameter values, address, request.
    void inputErrors_data() {
        QTest::addColumn<int>("service"); // 0: none chosen, 1: the calculator, 2: without address
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("message");

        QTest::newRow("no interface")
            << 0 << Valid()
            << "Není zvoleno webové rozhraní: nejprve vyberte typ webového rozhraní (jeho metody).";
        QTest::newRow("no method") << 1 << Valid({"Method="})
                                   << "Není zvolena webová metoda (pole „Název webové metody“).";
        // "A" begins both "Add" and "AddMany" and equals neither, so the name is ambiguous. That
        // has its own message, apart from an unknown method.
        QTest::newRow("ambiguous method") << 1 << Valid({"Method=A"})
                                          << "Název metody „A“ není v rozhraní „Kalkulačka“ "
                                             "jednoznačný.";
        QTest::newRow("unknown method")
            << 1 << Valid({"Method=Mul"}) << "Rozhraní „Kalkulačka“ nemá metodu „Mul“.";
        // "add" differs from "Add" in case alone and is still unknown, so a method's name must be
        // typed with the right capitals.
        QTest::newRow("a method's name is case-sensitive")
            << 1 << Valid({"Method=add"}) << "Rozhraní „Kalkulačka“ nemá metodu „add“.";
        QTest::newRow("time-out")
            << 1 << Valid({"Timeout=0"})
            << "Neplatný časový limit „0“ v poli „Časový limit pro dokončení“: zadejte celé "
               "sekundy (např. 90) nebo hh:mm:ss (např. 00:01:30), od 1 sekundy do 24 hodin.";
        QTest::newRow("message size")
            << 1 << Valid({"MaxMessageSize=-5"})
            << "Neplatná maximální velikost zprávy „-5“ v poli „Maximální velikost zprávy“: "
               "zadejte kladný počet bajtů (např. 65536).";
        QTest::newRow("SSL 3.0")
            << 1 << Valid({"SecurityProtocol=Ssl3"})
            << "Protokol SSL 3.0 (Ssl3) není podporován: je prolomený a použitá knihovna TLS "
               "jej nenabízí. V poli „Zabezpečení komunikace“ zvolte Výchozí, Tls12 nebo Tls13.";
        QTest::newRow("unknown protocol")
            << 1 << Valid({"SecurityProtocol=Tls14"})
            << "Neznámý protokol „Tls14“ v poli „Zabezpečení komunikace“: očekává se Výchozí "
               "(prázdná hodnota), Tls, Tls11, Tls12 nebo Tls13.";
        // The message gives both the parameter's technical name and the label of the switch in the
        // form.
        QTest::newRow("switch")
            << 1 << Valid({"AllowUnstrustedSslCertificate=ano"})
            << "Neplatná hodnota „ano“ parametru „AllowUnstrustedSslCertificate“ (přepínač "
               "„Neověřovat SSL certifikát“): očekává se „true“ nebo „false“.";
        QTest::newRow("password security")
            << 1 << Valid({"PasswordSecurity=Kerberos"})
            << "Neplatná hodnota „Kerberos“ parametru „PasswordSecurity“ (způsob předání hesla): "
               "očekává se „Plain-text“, „Hashed“, „Http-basic“ nebo „Http-digest“.";
        QTest::newRow("MTOM switch")
            << 1 << Valid({"UseMtom=1"})
            << "Neplatná hodnota „1“ parametru „UseMtom“ (přepínač „Použít MTOM“): očekává se "
               "„true“ nebo „false“.";
        QTest::newRow("MTOM files switch")
            << 1 << Valid({"UseMtomFiles=yes"})
            << "Neplatná hodnota „yes“ parametru „UseMtomFiles“ (přepínač „Ukládat MTOM data do "
               "souborů“): očekává se „true“ nebo „false“.";
        // Four digits remain instead of 40. The message quotes the text trimmed at the ends but
        // with its colon kept, so the user recognises what was typed.
        QTest::newRow("thumbprint, shown trimmed")
            << 1 << Valid({"CertificateThumbprint= 12:34 "})
            << "Otisk certifikátu „12:34“ v poli „Otisk certifikátu ( miniatura )“ není platný: "
               "očekává se otisk SHA-1, 40 šestnáctkových číslic (mezery a dvojtečky se "
               "nepočítají).";
        // The interface has no address and the blank URL does not count as one, so neither source
        // is left.
        QTest::newRow("no address")
            << 2 << Valid({"Url= "})
            << "Není známa adresa služby: vyplňte pole „URL webové služby“ (popis rozhraní "
               "„Kalkulačka“ ji neuvádí).";
        // The blank value replaces the input file that Valid puts in, and no request data is set,
        // so there is no request at all.
        QTest::newRow("no request")
            << 1 << Valid({"InputFile= \t"})
            << "Není zadán požadavek: vyplňte pole „Soubor se vstupními daty“.";

        // The first problem is the one reported.
        QTest::newRow("the interface before the method")
            << 0 << Valid({"Method=Mul"})
            << "Není zvoleno webové rozhraní: nejprve vyberte typ webového rozhraní (jeho metody).";
        // The method is looked up before the values are parsed, so a wrong time-out goes
        // unmentioned until the method is right.
        QTest::newRow("the method before the values") << 1 << Valid({"Method=Mul", "Timeout=0"})
                                                      << "Rozhraní „Kalkulačka“ nemá metodu „Mul“.";
        // The protocol is set first and the time-out second, yet the time-out is reported. The
        // order comes from the plan's checks, not from the order in which parameters were set.
        QTest::newRow("the time-out before the protocol")
            << 1 << Valid({"SecurityProtocol=Ssl3", "Timeout=x"})
            << "Neplatný časový limit „x“ v poli „Časový limit pro dokončení“: zadejte celé "
               "sekundy (např. 90) nebo hh:mm:ss (např. 00:01:30), od 1 sekundy do 24 hodin.";
        // Both the switch and the address are wrong here. The parameter values are checked before
        // the address is settled.
        QTest::newRow("the values before the address")
            << 2 << Valid({"UseMtom=1"})
            << "Neplatná hodnota „1“ parametru „UseMtom“ (přepínač „Použít MTOM“): očekává se "
               "„true“ nebo „false“.";
        // Neither an address nor a request is given; the request is checked last.
        QTest::newRow("the address before the request")
            << 2 << Valid({"InputFile="})
            << "Není známa adresa služby: vyplňte pole „URL webové služby“ (popis rozhraní "
               "„Kalkulačka“ ji neuvádí).";
    }

    void inputErrors() {
        QFETCH(int, service);
        QFETCH(QStringList, values);
        QFETCH(QString, message);
        // Service 2 gets an empty address, the other numbers the usual one. For 0 the interface is
        // built too but not passed on: PlanCall receives a null pointer, which means that none was
        // chosen.
        const Interface calculator = Calculator(service == 2 ? "" : "http://calc.example/ws");
        Parameters parameters;
        Fill(parameters, values);
        const LibraryError error =
            Failure([&] { PlanCall(service == 0 ? nullptr : &calculator, parameters); });
        QCOMPARE(QString::fromUtf8(error.what()), message);
        QCOMPARE(error.type, std::string(kTypeInput));
        // Input errors carry zero in both number fields; the type and the text say all there is to
        // say.
        QCOMPARE(error.code, 0);
        QCOMPARE(error.additional, 0);
    }

    // The SOAP version decides both the media type and whether the action is part of the content
    // type.
    void contentType_data() {
        QTest::addColumn<SoapVersion>("version");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("contentType");
        // An action is given but does not appear in the expected text, so a caller using SOAP 1.1
        // has to send it separately.
        QTest::newRow("SOAP 1.1: the action goes in its own header")
            << SoapVersion::Soap11 << "urn:add"
            << "text/xml; charset=utf-8";
        // In SOAP 1.2 the action is a quoted parameter at the end of the content type.
        QTest::newRow("SOAP 1.2 with an action")
            << SoapVersion::Soap12 << "urn:add"
            << "application/soap+xml; charset=utf-8; action=\"urn:add\"";
        // Without an action the parameter is left out entirely; an empty action="" would not
        // match.
        QTest::newRow("SOAP 1.2 without")
            << SoapVersion::Soap12 << QString() << "application/soap+xml; charset=utf-8";
    }

    void contentType() {
        QFETCH(SoapVersion, version);
        QFETCH(QString, action);
        QTEST(Q(SoapContentType(version, Std(action.toUtf8()))), "contentType");
    }
};

// As in the other test program, a QCoreApplication is enough, and the moc output must follow
// because the class with Q_OBJECT is defined here.
QTEST_GUILESS_MAIN(PlanTest)
#include "test_proxy_plan.moc"
