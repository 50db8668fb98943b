// The parts behind MTOM and large messages, on real files: base64 a piece at a time, the upload
// body read in any block size and from any position, the marker of the binary data in a request,
// multipart bodies as other senders frame them, and the names attachments get.

#include "ProxyTestSupport.h"
#include "mime/Base64Stream.h"
#include "mime/Mtom.h"
#include "mime/Multipart.h"
#include "mime/UploadBody.h"
#include "soap/Envelope.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

using namespace quendarix;
using namespace quendarix::test;

namespace {

// QRandomGenerator::global() gives other bytes on each run, so a test has to compare with the
// array it was handed and cannot expect fixed content. bounded(256) yields 0 to 255, so zeros,
// line breaks and dashes all occur. The loop sets each byte, which the uninitialized array needs.
QByteArray RandomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// An open file with the given content, closed with the object.
class TempFile {
public:
    explicit TempFile(const QByteArray& content) {
        path_ = dir_.filePath(QStringLiteral("file"));
        QFile file(path_);
        // qFatal ends the whole test program. A QVERIFY in this constructor would only leave the
        // constructor, and the test would go on with an object that has no file.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path_));
        // QFile buffers what is written. Closing it flushes the bytes to the file before the
        // descriptor below is used to read them.
        file.close();
        fd_ = ::open(path_.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    }
    // The object owns its descriptor. A copy would close the same number a second time, by when it
    // could belong to another file.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { ::close(fd_); }
    // The descriptor is lent: the caller must not close it, and the object has to live as long as
    // anything that reads through it.
    [[nodiscard]] int Fd() const { return fd_; }
    [[nodiscard]] const QString& Path() const { return path_; }

private:
    // The folder removes itself and its content when it is destroyed. The destructor's body runs
    // before the members go, so the descriptor is closed first and the file is deleted after that.
    QTemporaryDir dir_;
    QString path_;
    int fd_ = -1;
};

// The bytes this process has read by read() and pread() so far (the kernel's count).
std::uint64_t BytesReadByProcess() {
    // The kernel counts for the whole process, so reads made by anything else between two calls
    // are included, as is the reading of this small file itself. A caller must leave room for that
    // in its limit.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/io");
    for (const QByteArray& line : io.readAll().split('\n')) {
        // The six characters of the name are cut off, then the blank: "rchar: 4096" gives 4096.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toULongLong();
    }
    qFatal("no rchar in /proc/self/io");
}

// OpenSSL's text of `bytes`, which the encoder's output must equal byte for byte.
QByteArray OpenSslBase64(const QByteArray& bytes) {
    // EVP_EncodeBlock writes a terminating zero after the text, so the buffer has one byte more
    // than Base64Length. Four bytes of input need 8 characters and a buffer of 9.
    QByteArray text(static_cast<qsizetype>(Base64Length(static_cast<std::uint64_t>(bytes.size()))) +
                        1,
                    Qt::Uninitialized);
    const int length = EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(text.data()),        // NOLINT(*-reinterpret-cast)
        reinterpret_cast<const unsigned char*>(bytes.data()), // NOLINT(*-reinterpret-cast)
        static_cast<int>(bytes.size()));
    // The returned length leaves out the terminating zero, so this cuts exactly that one byte.
    text.truncate(length);
    return text;
}

// Reads from where the body stands, not from its start, so a caller seeks first when it needs a
// known position. Only a count of 0 ends the loop. A count below `block` is appended as it is and
// reading goes on, so the result does not depend on how full each block comes back.
QByteArray ReadBody(UploadBody& body, std::size_t block) {
    QByteArray all;
    std::string buffer(block, '\0');
    while (const std::size_t n = body.Read(buffer.data(), block))
        all.append(buffer.data(), static_cast<qsizetype>(n));
    return all;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test: it runs
// before the slot of the same name and supplies its rows. The class has no fields, so the tests
// share nothing through it and can run alone or in another order.
class MtomPartsTest : public QObject {
    Q_OBJECT
private slots:
    // ---- Base64 ---------------------------------------------------------------------------

    void base64InPieces_data() {
        QTest::addColumn<int>("size");
        // `piece` is used twice by the test: as the number of raw bytes per encoder call and as
        // the number of characters per decoder call. QFETCH must name the same type as the column
        // here.
        QTest::addColumn<int>("piece");
        QTest::newRow("empty") << 0 << 7;
        QTest::newRow("one byte, padded twice") << 1 << 1;
        QTest::newRow("two bytes, padded once") << 2 << 1;
        QTest::newRow("pieces of one byte") << 1000 << 1;
        QTest::newRow("pieces of two bytes") << 1001 << 2;
        // 4097 is 3 * 1365 + 2, so the first call leaves two bytes over, and the encoder has to
        // carry them into the next one.
        QTest::newRow("pieces not a multiple of three") << 100'000 << 4097;
        // 3072 and 99'999 are both multiples of three: nothing is carried between calls and no
        // padding is written at the end.
        QTest::newRow("pieces of whole groups") << 99'999 << 3 * 1024;
        // The piece of 8 MiB is larger than the data, so the loop makes a single call with all 7
        // MiB and one byte. That length leaves a remainder of two, so the text ends in one padding
        // character.
        QTest::newRow("one piece larger than an encoder slice") << 7 * 1024 * 1024 + 1 << (8 << 20);
    }

    void base64InPieces() {
        QFETCH(int, size);
        QFETCH(int, piece);
        const QByteArray data = RandomBytes(size);
        Base64Encoder encoder;
        std::string text;
        // mid() cuts the last piece to what is left. With size 0 the loop does not run at all, and
        // Final alone has to produce the empty text.
        for (qsizetype at = 0; at < data.size(); at += piece)
            encoder.Update(Std(data.mid(at, piece)), text);
        // One or two bytes may still wait for a full group. Final writes them with their padding,
        // and without it the text would lose its last four characters whenever the size is not a
        // multiple of three.
        encoder.Final(text);
        QCOMPARE(Bytes(text), data.toBase64());
        // The length is known before encoding, as a Content-Length needs it: 1001 bytes make 334
        // groups, so 1336 characters.
        QCOMPARE(Base64Length(static_cast<std::uint64_t>(size)), text.size());

        // Back again, in pieces that split groups, with line breaks as MIME senders add them.
        const QByteArray encoded = Bytes(text);
        QByteArray wrapped;
        // The last line gets its line break too. With pieces of one character the CR and the LF
        // even arrive in separate calls, and the decoder has to skip each by itself without losing
        // its place in the group.
        for (qsizetype at = 0; at < encoded.size(); at += 76)
            wrapped += encoded.mid(at, 76) + "\r\n";
        Base64Decoder decoder;
        std::string bytes;
        for (qsizetype at = 0; at < wrapped.size(); at += piece)
            QVERIFY(decoder.Update(Std(wrapped.mid(at, piece)), bytes));
        // Final tells whether the text ended on a whole group. It must also accept the empty row,
        // for which Update was not called once.
        QVERIFY(decoder.Final());
        QCOMPARE(Bytes(bytes), data);
    }

    // The encoder against OpenSSL's: every length up to 300 (every remainder, every tail of the
    // eight-byte steps) from every alignment of the input, and large random inputs; the text is
    // Base64Length long, with its terminating zero and nothing written past it.
    void base64AgreesWithOpenSsl() {
        // The longest input from the last shift, 300 bytes from 7 on, ends at byte 306, so eight
        // spare bytes are enough.
        const QByteArray random = RandomBytes(300 + 8);
        for (qsizetype length = 0; length <= 300; ++length) {
            for (qsizetype shift = 0; shift < 8; ++shift) {
                const QByteArray bytes = random.mid(shift, length);
                const QByteArray expected = OpenSslBase64(bytes);
                // Two places more than the text needs: one for the terminating zero and one guard.
                // For four input bytes the text is 8 long, text[8] must become zero and text[9]
                // must still be '#'.
                std::string text(expected.size() + 2, '#');
                // The encoder reads from inside `random` and not from the copy in `bytes`. The
                // copy begins at the start of its own buffer, so only the pointer with the shift
                // added changes the alignment.
                const std::size_t written = EncodeBase64(
                    {random.constData() + shift, static_cast<std::size_t>(length)}, text.data());
                QCOMPARE(written, static_cast<std::size_t>(expected.size()));
                QCOMPARE(text[written], '\0');
                QCOMPARE(text[written + 1], '#');
                text.resize(written);
                QCOMPARE(Bytes(text), expected);
                // Appending must leave the text already in the string alone and continue right
                // behind it.
                std::string appended = "head";
                AppendBase64(appended, Std(bytes));
                QCOMPARE(Bytes(appended), "head" + expected);
            }
        }
        // All 256 byte values in every position of a group, then large random inputs.
        QByteArray everyByte;
        // Group number i / 3 runs from 0 to 255, and each of its three bytes adds 85 more, cut to
        // a byte. Group 0 is 0, 85, 170 and group 200 is 200, 29, 114, so each position of a group
        // passes through all 256 values once.
        for (int i = 0; i < 3 * 256; ++i)
            everyByte += static_cast<char>(i / 3 + (i % 3) * 85);
        QCOMPARE(Bytes(Base64Encode(Std(everyByte))), OpenSslBase64(everyByte));
        // Divided by three, the sizes leave 1, 2, 0 and 0, so both kinds of padding and none are
        // met on large input.
        for (const qsizetype size : {qsizetype{1} << 20, (qsizetype{1} << 20) + 1,
                                     (qsizetype{1} << 20) + 2, qsizetype{3} * 1'000'003}) {
            const QByteArray bytes = RandomBytes(size);
            QCOMPARE(Bytes(Base64Encode(Std(bytes))), OpenSslBase64(bytes));
        }
    }

    void base64Refused_data() {
        QTest::addColumn<QByteArray>("text");
        // Tells where the refusal must come: false means Update itself fails, true means Update
        // may take the text because more could follow, and Final has to refuse it.
        QTest::addColumn<bool>("updateOk");
        QTest::newRow("a character outside the alphabet") << QByteArray("QUJD*EVG") << false;
        QTest::newRow("URL-safe alphabet") << QByteArray("QUJD-_VG") << false;
        QTest::newRow("data after the padding") << QByteArray("QQ==QUJD") << false;
        // A single character carries six bits, less than one byte, so padding cannot begin in the
        // second place of a group.
        QTest::newRow("padding too early") << QByteArray("Q===") << false;
        // The first four characters are a whole group that ends in padding. The fifth is then data
        // after the end, although it is a padding character itself.
        QTest::newRow("three paddings after two characters") << QByteArray("QQ===") << false;
        // "QUJD" decodes to "ABC", and "R" begins a group that is not finished. Only the end of
        // the input makes that an error.
        QTest::newRow("cut inside a group") << QByteArray("QUJDR") << true;
        QTest::newRow("padding cut short") << QByteArray("QQ=") << true;
    }

    void base64Refused() {
        QFETCH(QByteArray, text);
        QFETCH(bool, updateOk);
        Base64Decoder decoder;
        std::string bytes;
        const bool ok = decoder.Update(Std(text), bytes);
        QCOMPARE(ok, updateOk);
        if (ok)
            QVERIFY(!decoder.Final());
    }

    // ---- The upload body ------------------------------------------------------------------

    // Every kind of piece, read in block sizes that cut them anywhere, then from positions
    // around every border (libcurl seeks back for HTTP Digest).
    void uploadBodyFromPieces() {
        // 700'001 leaves a remainder of two, so the base64 of the whole file, 933'336 characters,
        // ends in one padding character in the middle of the body.
        const QByteArray fileData = RandomBytes(700'001);
        const TempFile file(fileData);
        std::string secret = "<wsse:Security>kept in memory</wsse:Security>";
        UploadBody body;
        body.AddText("--frame\r\n");
        // The body is given the bare descriptor, which `file` closes when destroyed. `file` is
        // declared first and therefore outlives the body.
        body.AddFile(file.Fd(), 10, 1000, "soubor");
        body.AddView(secret);
        body.AddBase64File(file.Fd(), 0, static_cast<std::uint64_t>(fileData.size()), "soubor");
        // An empty piece between two others must not show up as a read of 0, since ReadBody takes
        // that for the end and would lose the pieces after it.
        body.AddFile(file.Fd(), 0, 0, "soubor"); // nothing
        // Each base64 piece is encoded and padded by itself, as `expected` is put together. These
        // two bytes become four characters, one of them padding, and do not join the group before
        // them.
        body.AddBase64File(file.Fd(), 5, 2, "soubor");
        body.AddFile(file.Fd(), static_cast<std::uint64_t>(fileData.size()) - 3, 3, "soubor");
        const QByteArray expected = "--frame\r\n" + fileData.mid(10, 1000) + Bytes(secret) +
                                    fileData.toBase64() + fileData.mid(5, 2).toBase64() +
                                    fileData.right(3);
        QCOMPARE(body.Size(), static_cast<std::uint64_t>(expected.size()));
        for (const std::size_t block : {1UL, 3UL, 5UL, 4095UL, 65536UL, 1UL << 20}) {
            // The run before has left the body at its end, so this also checks that it can go back
            // and be read again with nothing kept from the earlier encoding.
            QVERIFY(body.Seek(0));
            QCOMPARE(ReadBody(body, block), expected);
        }
        // 9 + 1000 + 45 = 1054. The positions one to three behind it lie inside the first group,
        // so the body has to encode bytes 0 to 2 of the file and drop the characters before the
        // position. The one 262'145 behind is the second character of the group made from file
        // byte 196'608 on.
        const qsizetype base64Start = 9 + 1000 + static_cast<qsizetype>(secret.size());
        for (const qsizetype position :
             {qsizetype{0}, qsizetype{8}, qsizetype{9}, qsizetype{1009}, base64Start - 1,
              base64Start, base64Start + 1, base64Start + 2, base64Start + 3, base64Start + 262145,
              expected.size() - 9, expected.size() - 1, expected.size()}) {
            // The end itself is a valid position, from which nothing is read; one byte further is
            // refused below. The position nine before the end is the third character of the large
            // piece's last group, just before its padding.
            QVERIFY(body.Seek(static_cast<std::uint64_t>(position)));
            QCOMPARE(ReadBody(body, 10'000), expected.mid(position));
        }
        QVERIFY(!body.Seek(static_cast<std::uint64_t>(expected.size()) + 1));
    }

    // A file that shrinks while it is sent fails the read; nothing is made up.
    void uploadBodyFileShrinks() {
        const TempFile file(RandomBytes(100'000));
        UploadBody body;
        body.AddFile(file.Fd(), 0, 100'000, "„data.p7s“");
        // The cut comes after AddFile, so the body still announces 100'000 bytes while the file
        // now has half of them.
        QVERIFY(::truncate(file.Path().toLocal8Bit().constData(), 50'000) == 0);
        std::string buffer(65536, '\0');
        // The first 40'000 bytes are still in the file and must be delivered as usual. The next
        // read finds only 10'000 more where the piece still promises 60'000, and has to fail
        // because the announced size can no longer be met.
        QCOMPARE(body.Read(buffer.data(), 40'000), std::size_t{40'000});
        const LibraryError error = Failure([&] { body.Read(buffer.data(), buffer.size()); });
        QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("„data.p7s“")),
                 error.what());
        QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("zkrátil")), error.what());
    }

    // ---- The marker in a request -----------------------------------------------------------

    void binaryMarker_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected"); // "[B]" where the data goes
        // A request without an envelope is expected to be wrapped in one with the prefix "soap",
        // so the rows with a bare element have this text and `end` around them.
        const QByteArray env = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/"
                               "envelope/\"><soap:Body>";
        const QByteArray end = "</soap:Body></soap:Envelope>";
        QTest::newRow("alone") << QByteArray("<d><?brelim-binary?></d>")
                               << env + "<d>[B]</d>" + end;
        // Only the white space inside the marker's own element goes. The line breaks and indents
        // between <r> and <d> stay.
        QTest::newRow("white space around it dropped")
            << QByteArray("<r>\n  <d>\n    <?brelim-binary?>\n  </d>\n</r>")
            << env + "<r>\n  <d>[B]</d>\n</r>" + end;
        // A bare CR in the output would be read back as a line feed, because XML parsers normalize
        // line ends. It has to be written as a reference again to survive.
        QTest::newRow("white space elsewhere kept, CR as a reference")
            << QByteArray("<r> <a>&#13;</a> <d> <?brelim-binary?> </d> </r>")
            << env + "<r> <a>&#13;</a> <d>[B]</d> </r>" + end;
        // An input that is an envelope already is not wrapped a second time, and its own prefix
        // stays. The empty body comes out as a start and an end tag.
        QTest::newRow("in the header of a whole envelope")
            << QByteArray("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                          "<s:Header><h><?brelim-binary?></h></s:Header><s:Body/></s:Envelope>")
            << QByteArray("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                          "<s:Header><h>[B]</h></s:Header><s:Body></s:Body></s:Envelope>");
        QTest::newRow("other instructions copied")
            << QByteArray("<d><?other x?><e><?brelim-binary?></e></d>")
            << env + "<d><?other x?><e>[B]</e></d>" + end;
    }

    void binaryMarker() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const std::string text = Std(input);
        const PreparedRequest request =
            PrepareRequest({text, {}, "data požadavku"}, SoapVersion::Soap11, false);
        // Checked before the offset is used below, since taking the value of an empty optional is
        // undefined.
        QVERIFY(request.binaryOffset.has_value());
        QByteArray sent = ReadAll(request.body.get());
        // The prepared body holds neither the marker nor the data, only the place where the data
        // belongs. That is a byte offset in the whole body, counted with the XML declaration. An
        // offset wrong by one would put "[B]" inside a tag and the comparison would fail.
        sent.insert(static_cast<qsizetype>(*request.binaryOffset), "[B]");
        QCOMPARE(sent, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + expected);
    }

    void binaryMarkerOutOfPlace_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("messagePart");
        const QString alone = QStringLiteral("jediným obsahem svého prvku");
        QTest::newRow("before the root")
            << QByteArray("<?brelim-binary?><d/>") << QStringLiteral("musí stát uvnitř prvku");
        // Here two rules are broken at once, as neither marker is alone in its element; the
        // message must be the one about the repetition.
        QTest::newRow("twice in one element")
            << QByteArray("<d><?brelim-binary?><?brelim-binary?></d>")
            << QStringLiteral("jen jednou");
        QTest::newRow("in two elements")
            << QByteArray("<r><d><?brelim-binary?></d><e><?brelim-binary?></e></r>")
            << QStringLiteral("jen jednou");
        QTest::newRow("after text") << QByteArray("<d>x<?brelim-binary?></d>") << alone;
        QTest::newRow("before text") << QByteArray("<d><?brelim-binary?>x</d>") << alone;
        QTest::newRow("after a child") << QByteArray("<d><c/><?brelim-binary?></d>") << alone;
        QTest::newRow("before a child") << QByteArray("<d><?brelim-binary?><c/></d>") << alone;
        // Only plain white space may stand beside the marker. A comment counts as content, and so
        // does white space written as CDATA in the next row.
        QTest::newRow("with a comment")
            << QByteArray("<d><?brelim-binary?><!-- x --></d>") << alone;
        QTest::newRow("with CDATA white space")
            << QByteArray("<d><![CDATA[ ]]><?brelim-binary?></d>") << alone;
    }

    void binaryMarkerOutOfPlace() {
        QFETCH(QByteArray, input);
        QFETCH(QString, messagePart);
        const std::string text = Std(input);
        const LibraryError error = Failure([&] {
            PrepareRequest({text, {}, "data požadavku"}, SoapVersion::Soap11, false);
        });
        QCOMPARE(error.type, std::string(kTypeInput));
        QVERIFY2(QString::fromUtf8(error.what()).contains(messagePart), error.what());
        // The message must begin with the name passed to PrepareRequest, so the user sees which
        // input is meant.
        QVERIFY2(QString::fromUtf8(error.what()).startsWith(QStringLiteral("data požadavku")),
                 error.what());
    }

    // ---- Multipart answers as other senders frame them ------------------------------------

    void decodesFramings_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        // The href is a URL, in which %40 is an escaped "@". It has to be unescaped before it is
        // compared with the Content-ID a@b.
        const QByteArray root = "<r xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"><a>"
                                "<xop:Include href=\"cid:a%40b\"/></a></r>";
        // The line break right before a delimiter belongs to the delimiter; one before that
        // belongs to the data. So "hello" followed by two line breaks and the delimiter is an
        // attachment of seven bytes, with the first line break kept.
        const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r "
                                    "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"><a>" +
                                    QByteArray("hello\r\n").toBase64() + "</a></r>";
        QTest::newRow("CRLF, preamble and epilogue, start in quotes")
            << QByteArray("Multipart/Related; boundary=\"b 1\"; start=\"<root@x>\"; "
                          "type=\"application/xop+xml\"")
            << "preamble\r\n--b 1\r\nContent-ID: <root@x>\r\n\r\n" + root +
                   "\r\n--b 1\r\nContent-ID: <a@b>\r\n\r\nhello\r\n\r\n--b 1--\r\nepilogue"
            << expected;
        // Here the break before the delimiter is a lone LF, so the CRLF in front of it is still
        // data. The header name is in lower case and its value has blanks around it.
        QTest::newRow("LF only, no start: the first part is the root")
            << QByteArray("multipart/related;boundary=b1")
            << "--b1\nContent-Type: application/xop+xml\n\n" + root +
                   "\n--b1\ncontent-id:   <a@b>  \n\nhello\r\n\n--b1--\n"
            << expected;
        // The start parameter comes without angle brackets and must still match the part's
        // <root@x>. The attachment stands before the root that refers to it, so the includes can
        // be resolved only when the parts are known.
        QTest::newRow("root not first, folded header, padding after the delimiter")
            << QByteArray("multipart/related; boundary=b1; start=root@x")
            << QByteArray("--b1  \r\nContent-ID:\r\n <a@b>\r\n\r\nhello\r\n\r\n--b1\r\n"
                          "Content-ID: <root@x>\r\n\r\n") +
                   root + "\r\n--b1--"
            << expected;
        // The three lines decode to "hel", "lo" with a CR, and a lone LF. The root part has no
        // headers at all, just the empty line that ends them.
        QTest::newRow("base64 transfer encoding with line breaks")
            << QByteArray("multipart/related; boundary=b1")
            << "--b1\r\n\r\n" + root +
                   "\r\n--b1\r\nContent-ID: <a@b>\r\nContent-Transfer-Encoding: BASE64\r\n\r\n"
                   "aGVs\r\nbG8N\r\nCg==\r\n--b1--\r\n"
            << expected;
    }

    void decodesFramings() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        const TempFile raw(body);
        const UniqueFile out = AnonymousTempFile();
        AttachmentFiles files;
        // The empty braces name no folder, so the attachment goes into the document as base64 and
        // no file may be listed afterwards.
        DecodeMtomAnswer(raw.Fd(), static_cast<std::uint64_t>(body.size()), Std(contentType),
                         out.get(), {}, files);
        QCOMPARE(ReadAll(out.get()), expected);
        QVERIFY(files.Paths().empty());
    }

    // A delimiter must start a line and end it: "--b1x" inside a part is data.
    void boundaryPrefixIsData() {
        const QByteArray body = "--b1\r\n\r\n<r><![CDATA[\r\n--b1x\r\n--b1 x]]></r>\r\n--b1--\r\n";
        const TempFile raw(body);
        const Multipart message = ScanMultipart(raw.Fd(), static_cast<std::uint64_t>(body.size()),
                                                ParseMediaType("multipart/related; boundary=b1"));
        // A failed QCOMPARE leaves the test, so parts[0] below is not touched when no part was
        // found.
        QCOMPARE(message.parts.size(), std::size_t{1});
        QCOMPARE(body.mid(static_cast<qsizetype>(message.parts[0].begin),
                          static_cast<qsizetype>(message.parts[0].end - message.parts[0].begin)),
                 QByteArray("<r><![CDATA[\r\n--b1x\r\n--b1 x]]></r>"));
    }

    // Lines that begin like a delimiter but are not one are data; each costs its few bytes, not
    // another read of the file from there on: the scan reads the body about once, however many
    // such lines a sender puts in.
    void fakeDelimitersReadOnce() {
        // 8000 false starts, 148'000 bytes in all, stand in front of 2 MiB of plain data. A scan
        // that began again at each of them would read about 16 GB.
        QByteArray attachment;
        for (int i = 0; i < 4000; ++i)
            attachment += "\r\n--b1x not a delimiter\r\n--b1 neither";
        attachment += QByteArray(qsizetype{2} * 1024 * 1024, 'a');
        const QByteArray body =
            "--b1\r\n\r\n<r/>\r\n--b1\r\nContent-ID: <a>\r\n\r\n" + attachment + "\r\n--b1--\r\n";
        const TempFile raw(body);
        const std::uint64_t before = BytesReadByProcess();
        const Multipart message = ScanMultipart(raw.Fd(), static_cast<std::uint64_t>(body.size()),
                                                ParseMediaType("multipart/related; boundary=b1"));
        const std::uint64_t read = BytesReadByProcess() - before;
        QCOMPARE(message.parts.size(), std::size_t{2});
        QCOMPARE(message.parts[1].end - message.parts[1].begin,
                 static_cast<std::uint64_t>(attachment.size()));
        // The body has about 2.2 MB, so the limit is near 6.7 MB: enough for reading headers again
        // and for the counter's own reads, far too little for even a few scans begun anew.
        QVERIFY2(read < 3 * static_cast<std::uint64_t>(body.size()),
                 qPrintable(
                     QStringLiteral("%1 bytes read for a body of %2").arg(read).arg(body.size())));
    }

    void refusesBrokenPackages_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("messagePart");
        const QByteArray type = "multipart/related; boundary=b1";
        QTest::newRow("no boundary") << QByteArray("multipart/related") << QByteArray("--b1--")
                                     << QStringLiteral("boundary");
        QTest::newRow("boundary never found")
            << type << QByteArray("<r/>") << QStringLiteral("žádnou část");
        QTest::newRow("only the closing delimiter")
            << type << QByteArray("--b1--\r\n") << QStringLiteral("neobsahuje žádnou část");
        // The empty line that ends the headers is absent. The message counts the parts from 1.
        QTest::newRow("headers without their end")
            << type << QByteArray("--b1\r\nContent-ID: <x>\r\n")
            << QStringLiteral("hlavička části 1");
        QTest::newRow("header line without a colon")
            << type << QByteArray("--b1\r\nnonsense\r\n\r\n<r/>\r\n--b1--")
            << QStringLiteral("nemá dvojtečku");
        // The second delimiter properly ends part 1, so the fault is reported for part 2, which
        // runs to the end of the body.
        QTest::newRow("no closing delimiter")
            << type << QByteArray("--b1\r\n\r\n<r/>\r\n--b1\r\n\r\ndata")
            << QStringLiteral("část 2 není ukončena");
        // The framing is correct here. The error appears only when the include is resolved and the
        // attachment decoded.
        QTest::newRow("bad base64 attachment")
            << type
            << QByteArray("--b1\r\n\r\n<r xmlns:x=\"http://www.w3.org/2004/08/xop/include\">"
                          "<x:Include href=\"cid:a\"/></r>\r\n--b1\r\nContent-ID: <a>\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n#not base64#\r\n--b1--")
            << QStringLiteral("base64");
        QTest::newRow("include without href")
            << type
            << QByteArray("--b1\r\n\r\n<r><x:Include xmlns:x=\"http://www.w3.org/2004/08/xop/"
                          "include\"/></r>\r\n--b1--")
            << QStringLiteral("nemá atribut href");
        // The root has a matching Content-ID but is no attachment. Putting it into itself would
        // have no end, so the answer is the same as for an unknown id.
        QTest::newRow("include of the root itself")
            << QByteArray("multipart/related; boundary=b1; start=\"<r>\"")
            << QByteArray("--b1\r\nContent-ID: <r>\r\n\r\n<r><x:Include xmlns:x=\"http://www.w3."
                          "org/2004/08/xop/include\" href=\"cid:r\"/></r>\r\n--b1--")
            << QStringLiteral("taková příloha ve zprávě není");
        QTest::newRow("DOCTYPE in the root part")
            << type
            << QByteArray("--b1\r\n\r\n<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                          "<r>&x;</r>\r\n--b1--")
            << QStringLiteral("DOCTYPE");
    }

    // Broken packages fail as answers, and files made on the way are removed again.
    void refusesBrokenPackages() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, messagePart);
        const TempFile raw(body);
        QTemporaryDir folder;
        const UniqueFile out = AnonymousTempFile();
        {
            // The inner block ends the life of `files` before the folder is looked at, so what its
            // destructor removes is already gone by then.
            AttachmentFiles files;
            const LibraryError error = Failure([&] {
                DecodeMtomAnswer(raw.Fd(), static_cast<std::uint64_t>(body.size()),
                                 Std(contentType), out.get(),
                                 {folder.path().toStdString(), "odpoved"}, files);
            });
            QCOMPARE(error.type, std::string(kTypeAnswer));
            QVERIFY2(QString::fromUtf8(error.what()).contains(messagePart), error.what());
        }
        // Hidden entries are asked for as well, so a temporary file whose name begins with a dot
        // would be noticed too.
        QVERIFY(
            QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // Decoding stops at the call's deadline with a time-out, and leaves no attachment behind.
    void stopsAtTheDeadline() {
        // The package is complete and correct, so nothing but the deadline can make the decoding
        // fail.
        const QByteArray body = "--b1\r\n\r\n<r xmlns:x=\"http://www.w3.org/2004/08/xop/include\">"
                                "<x:Include href=\"cid:a\"/></r>\r\n--b1\r\nContent-ID: <a>\r\n\r\n"
                                "data\r\n--b1--\r\n";
        const TempFile raw(body);
        QTemporaryDir folder;
        const UniqueFile out = AnonymousTempFile();
        MtomDecoding decoding{folder.path().toStdString(), "odpoved"};
        decoding.deadline = Deadline(0);
        {
            AttachmentFiles files;
            const LibraryError error = Failure([&] {
                DecodeMtomAnswer(raw.Fd(), static_cast<std::uint64_t>(body.size()),
                                 "multipart/related; boundary=b1", out.get(), decoding, files);
            });
            QCOMPARE(error.type, std::string(kTypeTimeout));
        }
        QVERIFY(
            QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void safeNames_data() {
        QTest::addColumn<QString>("contentId");
        QTest::addColumn<QString>("name");
        QTest::newRow("local part only") << "part.1@example.org"
                                         << "part.1";
        // Only the last "@" separates the domain. The one before it belongs to the local part and
        // is replaced by an underscore.
        QTest::newRow("last @ splits") << "a@b@c"
                                       << "a_b";
        QTest::newRow("no @") << "plain.bin"
                              << "plain.bin";
        QTest::newRow("leading dots dropped") << "...hidden@x"
                                              << "hidden";
        // Nothing stands before the "@", so the whole id is used instead of an empty local part,
        // with the "@" replaced.
        QTest::newRow("@ first: the whole id") << "@x"
                                               << "_x";
        QTest::newRow("empty") << ""
                               << "priloha";
        // The replacement works on bytes: ř and í take two each in UTF-8, which makes four
        // underscores.
        QTest::newRow("non-ASCII bytes") << "příloha@x"
                                         << "p____loha";
    }

    void safeNames() {
        QFETCH(QString, contentId);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(SafeAttachmentName(contentId.toStdString())), name);
    }
};

// Makes a main() without a GUI, so the test needs no display. The moc file has to be included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(MtomPartsTest)
#include "test_proxy_mtom.moc"
