#include "AnswerDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace plomik {

namespace {

constexpr auto kXopNamespace = "http://www.w3.org/2004/08/xop/include";
constexpr int kIndentWidth = 2;

QString EscapeText(QStringView text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += u"&amp;";
        else if (c == u'<')
            escaped += u"&lt;";
        else if (c == u'>')
            escaped += u"&gt;";
        else
            escaped += c;
    }
    return escaped;
}

QString EscapeAttribute(QStringView text) {
    QString escaped = EscapeText(text);
    escaped.replace(u'"', QStringLiteral("&quot;"));
    escaped.replace(u'\n', QStringLiteral("&#10;"));
    escaped.replace(u'\t', QStringLiteral("&#9;"));
    return escaped;
}

// Adds `text` as lines of at most kViewerWrapColumn characters, each after `indent`.
void AddWrapped(QStringList& lines, const QString& indent, QStringView text) {
    for (QStringView line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        do {
            lines << indent + line.left(kViewerWrapColumn).toString();
            line = line.mid(std::min<qsizetype>(kViewerWrapColumn, line.size()));
        } while (!line.isEmpty());
    }
}

// Writes the document one construct a line: an element that holds only text stays on one line;
// white space between elements is dropped.
class Indenter {
public:
    explicit Indenter(AnswerDocument& document) : document_(document) {}

    // Reads the document into lines. False when it is not well-formed. Stops at the first element
    // nested deeper than kViewerMaxDepth: TooDeepAt() then tells where in the text it begins.
    bool Run(QXmlStreamReader& reader) {
        while (!reader.atEnd()) {
            const qint64 tokenStart = reader.characterOffset();
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::StartElement && ++openElements_ > kViewerMaxDepth) {
                FlushOpen();
                FlushText();
                tooDeepAt_ = tokenStart;
                return true;
            }
            if (token == QXmlStreamReader::EndElement)
                --openElements_;
            switch (token) {
            case QXmlStreamReader::StartDocument:
                encoding_ = reader.documentEncoding().toString();
                if (!reader.documentVersion().isEmpty())
                    document_.lines << QStringLiteral("<?xml version=\"%1\"%2?>")
                                           .arg(reader.documentVersion().toString(),
                                                reader.documentEncoding().isEmpty()
                                                    ? QString()
                                                    : QStringLiteral(" encoding=\"%1\"")
                                                          .arg(reader.documentEncoding()));
                break;
            case QXmlStreamReader::StartElement:
                Start(reader);
                break;
            case QXmlStreamReader::EndElement:
                End(reader);
                break;
            case QXmlStreamReader::Characters:
                if (reader.isCDATA()) {
                    FlushOpen();
                    FlushText();
                    AddWrapped(document_.lines, Indent(depth_),
                               QStringLiteral("<![CDATA[%1]]>").arg(reader.text()));
                } else if (!reader.isWhitespace()) {
                    text_ += reader.text();
                }
                break;
            case QXmlStreamReader::Comment:
                FlushOpen();
                FlushText();
                AddWrapped(document_.lines, Indent(depth_),
                           QStringLiteral("<!--%1-->").arg(reader.text()));
                break;
            case QXmlStreamReader::ProcessingInstruction:
                FlushOpen();
                FlushText();
                document_.lines << Indent(depth_) + QStringLiteral("<?%1 %2?>")
                                                        .arg(reader.processingInstructionTarget(),
                                                             reader.processingInstructionData());
                break;
            case QXmlStreamReader::DTD:
                AddWrapped(document_.lines, {}, reader.text());
                break;
            case QXmlStreamReader::EntityReference:
                text_ += QStringLiteral("&%1;").arg(reader.name());
                break;
            default:
                break;
            }
        }
        return !reader.hasError();
    }

private:
    // Two spaces a level up to kViewerIndentLevels; deeper, that margin and the level itself, so
    // that no line grows with the depth.
    [[nodiscard]] static QString Indent(int depth) {
        if (depth <= kViewerIndentLevels)
            return QString(qsizetype{depth} * kIndentWidth, u' ');
        return QString(qsizetype{kViewerIndentLevels} * kIndentWidth, u' ') +
               QStringLiteral("[úroveň %1] ").arg(depth);
    }

    void Start(const QXmlStreamReader& reader) {
        FlushOpen();
        FlushText();
        QString tag = u'<' + reader.qualifiedName().toString();
        for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations()) {
            tag += declaration.prefix().isEmpty()
                       ? QStringLiteral(" xmlns=\"")
                       : QStringLiteral(" xmlns:%1=\"").arg(declaration.prefix());
            tag += EscapeAttribute(declaration.namespaceUri()) + u'"';
        }
        for (const QXmlStreamAttribute& attribute : reader.attributes())
            tag += QStringLiteral(" %1=\"%2\"")
                       .arg(attribute.qualifiedName(), EscapeAttribute(attribute.value()));
        if (reader.namespaceUri() == QLatin1StringView(kXopNamespace) &&
            reader.name() == QLatin1StringView("Include"))
            NoteAttachment(reader.attributes().value(QStringLiteral("href")).toString());
        open_ = tag;
        hasOpen_ = true;
    }

    void End(const QXmlStreamReader& reader) {
        const QString close = QStringLiteral("</%1>").arg(reader.qualifiedName());
        if (hasOpen_) {
            hasOpen_ = false;
            const QString text = EscapeText(text_.trimmed());
            text_.clear();
            if (text.isEmpty()) {
                document_.lines << Indent(depth_) + open_ + QStringLiteral("/>");
                return;
            }
            const QString line = Indent(depth_) + open_ + u'>' + text + close;
            if (line.size() <= kViewerWrapColumn && !text.contains(u'\n')) {
                document_.lines << line;
                return;
            }
            document_.lines << Indent(depth_) + open_ + u'>';
            AddWrapped(document_.lines, Indent(depth_ + 1), text);
            document_.lines << Indent(depth_) + close;
            return;
        }
        FlushText();
        --depth_;
        document_.lines << Indent(depth_) + close;
    }

    // A start tag kept open while its element might hold text only is written on its own line.
    void FlushOpen() {
        if (!hasOpen_)
            return;
        hasOpen_ = false;
        document_.lines << Indent(depth_) + open_ + u'>';
        ++depth_;
    }

    void FlushText() {
        const QString text = text_.trimmed();
        text_.clear();
        if (!text.isEmpty())
            AddWrapped(document_.lines, Indent(depth_), EscapeText(text));
    }

    void NoteAttachment(const QString& href) {
        // Saved attachments are named by plain file names beside the answer, percent-encoded; a
        // cid: reference is one that was not saved. The name is judged as it will be used:
        // decoded first, so that "..%2F" is a path like "../".
        const QString name = QUrl::fromPercentEncoding(href.toUtf8());
        if (name.isEmpty() || name.startsWith(QStringLiteral("cid:"), Qt::CaseInsensitive) ||
            name.contains(u'/') || name.contains(QChar(u'\0')) || name == u"." || name == u"..")
            return;
        hrefs_ << name;
    }

public:
    // The files that xop:Include elements name, in document order.
    [[nodiscard]] const QStringList& Attachments() const { return hrefs_; }
    // Where the first element too deep begins, in characters of the decoded text; -1: none.
    [[nodiscard]] qint64 TooDeepAt() const { return tooDeepAt_; }
    // The encoding the XML declaration names; empty when it names none.
    [[nodiscard]] const QString& DeclaredEncoding() const { return encoding_; }

private:
    QStringList hrefs_;
    AnswerDocument& document_;
    QString open_;
    bool hasOpen_ = false;
    QString text_;
    int depth_ = 0;
    int openElements_ = 0;
    qint64 tooDeepAt_ = -1;
    QString encoding_;
};

// A regular file itself, not a link to one, nor a folder, FIFO, socket or device.
bool IsPlainFile(const QString& path) {
    std::error_code error;
    return std::filesystem::symlink_status(
               std::filesystem::path(QFile::encodeName(path).toStdString()), error)
               .type() == std::filesystem::file_type::regular;
}

// The answer's text decoded as QXmlStreamReader decodes it: by its byte order mark, else by its
// declared encoding, else as UTF-8; so that the reader's character offsets point into it.
QString DecodedLike(const QString& declaredEncoding, const QByteArray& bytes) {
    if (const auto byBom = QStringConverter::encodingForData(bytes))
        return QStringDecoder(*byBom).decode(bytes);
    if (!declaredEncoding.isEmpty()) {
        const QByteArray name = declaredEncoding.toLatin1();
        QStringDecoder declared(name.constData());
        if (declared.isValid())
            return declared.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

QString MiB(std::int64_t bytes) {
    return QLocale(QLocale::Czech).toString(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

AnswerDocument ReadAnswer(const QString& answerFile) {
    AnswerDocument document;
    QFile file(answerFile);
    if (!file.open(QIODevice::ReadOnly)) {
        document.note =
            QStringLiteral("Soubor s odpovědí nelze otevřít: %1").arg(file.errorString());
        return document;
    }
    if (file.size() > kMaxViewedAnswerBytes) {
        document.note = QStringLiteral("Odpověď má %1 MiB; prohlížeč zobrazí odpověď do %2 MiB. "
                                       "Otevřete ji v jiném programu.")
                            .arg(MiB(file.size()), MiB(kMaxViewedAnswerBytes));
        return document;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        document.note = QStringLiteral("Odpověď je prázdná.");
        return document;
    }
    QXmlStreamReader reader(bytes);
    Indenter indenter(document);
    if (indenter.Run(reader)) {
        document.indented = true;
        const QDir folder = QFileInfo(answerFile).absoluteDir();
        for (const QString& name : indenter.Attachments()) {
            const QString path = folder.filePath(name);
            if (IsPlainFile(path) && !document.attachments.contains(path))
                document.attachments << path;
        }
        if (indenter.TooDeepAt() >= 0) {
            document.note = QStringLiteral("Odpověď je vnořena hlouběji než %1 úrovní; od řádku %2 "
                                           "je zbytek zobrazen tak, jak přišel, bez odsazení.")
                                .arg(kViewerMaxDepth)
                                .arg(document.lines.size() + 1);
            AddWrapped(document.lines, {},
                       DecodedLike(indenter.DeclaredEncoding(), bytes).mid(indenter.TooDeepAt()));
        }
        return document;
    }
    document.lines.clear();
    document.note = QStringLiteral("Odpověď není platné XML (řádek %1: %2); je zobrazena tak, "
                                   "jak přišla.")
                        .arg(reader.lineNumber())
                        .arg(reader.errorString());
    AddWrapped(document.lines, {}, QString::fromUtf8(bytes));
    return document;
}

} // namespace plomik
