/*
 * Reads a saved XML answer into indented lines and shows them in a window, one part of
 * kViewerPageLines lines at a time. ReadAnswer parses the file while Indenter turns the reader's
 * tokens into lines and notes attachment names; text that is not well-formed is kept unindented.
 * AnswerViewer holds the resulting document, and ShowPage puts one slice of it into CodeView,
 * which draws the line numbers; XmlHighlighter colours the slice if the text was parsed. Searching
 * and copying work on the whole document, not just the slice. The widgets have to be built before
 * the first ShowPage, which uses them.
 */
#include "AnswerViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace plomik {

namespace {

constexpr auto kXopNamespace = "http://www.w3.org/2004/08/xop/include";
constexpr int kIndentWidth = 2;

// A widget owned by `parent` through Qt's parent chain.
template <typename Widget, typename... Args> Widget* AddChild(QWidget& parent, Args&&... args) {
    // The smart pointer owns the object until the parent has it, so there is one owner at each
    // step. AddChild's first argument is the parent and the others go to the constructor, which is
    // why some calls name the same widget twice.
    auto child = std::make_unique<Widget>(std::forward<Args>(args)...);
    child->setParent(&parent);
    return child.release();
}

// The reader hands out text with its references resolved, so the markup characters have to be
// escaped again for the lines to read as XML.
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
    // The general escapes come first: done after the replacements below, they would escape the
    // ampersands of those a second time.
    QString escaped = EscapeText(text);
    escaped.replace(u'"', QStringLiteral("&quot;"));
    // Line breaks and tabs become character references, so that a start tag stays on one line
    // however its values were written.
    escaped.replace(u'\n', QStringLiteral("&#10;"));
    escaped.replace(u'\t', QStringLiteral("&#9;"));
    return escaped;
}

// Adds `text` as lines of at most kViewerWrapColumn characters, each after `indent`.
void AddWrapped(QStringList& lines, const QString& indent, QStringView text) {
    // Each line of the text is wrapped by itself, without the carriage return of a CRLF. With a
    // wrap column of 100, a line of 250 characters gives pieces of 100, 100 and 50.
    for (QStringView line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The body runs once even for an empty line, so blank lines inside the text are kept.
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
    // Writes straight into the caller's document, which has to outlive this object. When Run
    // returns false, the lines written up to the error are still there and the caller has to drop
    // them.
    explicit Indenter(AnswerDocument& document) : document_(document) {}

    // Reads the document into lines. False when it is not well-formed. Stops at the first element
    // nested deeper than kViewerMaxDepth: TooDeepAt() then tells where in the text it begins.
    bool Run(QXmlStreamReader& reader) {
        // open_ holds a start tag not yet written, text_ the text collected since the last flush,
        // and depth_ the level of the next line. Anything but text inside an element settles that
        // its start tag gets a line of its own. FlushOpen then goes before FlushText, because the
        // text lies inside the element and needs the deeper indent. An element a with the text x
        // and an empty child b gives four lines: the start of a, x and b one level in, and the end
        // of a.
        while (!reader.atEnd()) {
            // Taken before readNext, while the offset still stands at the end of the previous
            // token, which is where this one begins.
            const qint64 tokenStart = reader.characterOffset();
            const QXmlStreamReader::TokenType token = reader.readNext();
            // openElements_ counts an element from its start to its end, while depth_ rises only
            // when a start tag gets its own line. The limit therefore goes by openElements_.
            if (token == QXmlStreamReader::StartElement && ++openElements_ > kViewerMaxDepth) {
                // What is pending is written first, because the caller puts the text from
                // tokenStart on right after these lines. That text is not parsed, so true does not
                // mean that the whole answer is well-formed.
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
                // The reader sends StartDocument even when the text has no XML declaration. The
                // version is empty then, and no line is made up for it.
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
                // A CDATA section is shown with its own markers and unescaped, so it cannot join
                // text_, which is escaped when it is written.
                if (reader.isCDATA()) {
                    FlushOpen();
                    FlushText();
                    AddWrapped(document_.lines, Indent(depth_),
                               QStringLiteral("<![CDATA[%1]]>").arg(reader.text()));
                } else if (!reader.isWhitespace()) {
                    // Appended, since the text of one element may come in several tokens.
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

    // The tag is only stored here, without its closing bracket: End or FlushOpen decides later
    // whether it becomes an empty tag, part of one line or a line of its own.
    void Start(const QXmlStreamReader& reader) {
        FlushOpen();
        FlushText();
        QString tag = u'<' + reader.qualifiedName().toString();
        // The reader does not list namespace declarations among the attributes, so they have to be
        // written separately.
        for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations()) {
            tag += declaration.prefix().isEmpty()
                       ? QStringLiteral(" xmlns=\"")
                       : QStringLiteral(" xmlns:%1=\"").arg(declaration.prefix());
            tag += EscapeAttribute(declaration.namespaceUri()) + u'"';
        }
        // Name and value go into a single arg call, which replaces both places in one pass. With
        // two calls, a "%2" within the first text would be replaced as well.
        for (const QXmlStreamAttribute& attribute : reader.attributes())
            tag += QStringLiteral(" %1=\"%2\"")
                       .arg(attribute.qualifiedName(), EscapeAttribute(attribute.value()));
        // Compared by namespace and local name, so the prefix used in the answer does not matter.
        if (reader.namespaceUri() == QLatin1StringView(kXopNamespace) &&
            reader.name() == QLatin1StringView("Include"))
            NoteAttachment(reader.attributes().value(QStringLiteral("href")).toString());
        open_ = tag;
        hasOpen_ = true;
    }

    void End(const QXmlStreamReader& reader) {
        const QString close = QStringLiteral("</%1>").arg(reader.qualifiedName());
        // A tag still open here means that the element held nothing but text. depth_ was not
        // raised for it, so it is not lowered either, and wrapped text below is indented by depth_
        // + 1.
        if (hasOpen_) {
            hasOpen_ = false;
            const QString text = EscapeText(text_.trimmed());
            text_.clear();
            // An element that held only white space ends here too and is shown as an empty tag,
            // even if it came with separate start and end tags.
            if (text.isEmpty()) {
                document_.lines << Indent(depth_) + open_ + QStringLiteral("/>");
                return;
            }
            const QString line = Indent(depth_) + open_ + u'>' + text + close;
            // The limit applies to the whole line, with indent and tags. Text with a line break of
            // its own is split even when short, because an entry of `lines` has to be one line:
            // page and line numbers are counted from the entries.
            if (line.size() <= kViewerWrapColumn && !text.contains(u'\n')) {
                document_.lines << line;
                return;
            }
            document_.lines << Indent(depth_) + open_ + u'>';
            AddWrapped(document_.lines, Indent(depth_ + 1), text);
            document_.lines << Indent(depth_) + close;
            return;
        }
        // The remaining text belongs inside the element, so it is written before the level goes
        // down; the end tag then lines up with its start tag.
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
        // The content that follows is one level deeper until End takes the level back.
        ++depth_;
    }

    void FlushText() {
        const QString text = text_.trimmed();
        // Cleared even when nothing is written, so that white space does not run on into the next
        // piece of text.
        text_.clear();
        if (!text.isEmpty())
            AddWrapped(document_.lines, Indent(depth_), EscapeText(text));
    }

    void NoteAttachment(const QString& href) {
        // Saved attachments are named by plain file names beside the answer, percent-encoded; a
        // cid: reference is one that was not saved. The name is judged as it will be used:
        // decoded first, so that "..%2F" is a path like "../".
        const QString name = QUrl::fromPercentEncoding(href.toUtf8());
        // Lets through a bare file name only, which ReadAnswer looks up in the answer's own
        // folder: "a%20b.pdf" is noted as "a b.pdf". An empty name or a single dot would mean that
        // folder itself, and two dots the one above it.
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
    // May hold the same name twice; ReadAnswer drops the repeats.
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

// Colours of the XML constructs, for light and for dark themes.
struct XmlColours {
    QColor tag, attribute, value, comment, special, entity;
};

XmlColours ColoursFor(const QPalette& palette) {
    // Goes by the background of text fields. Lightness runs from 0 to 255, so the darker half gets
    // the lighter colours.
    if (palette.color(QPalette::Base).lightness() < 128)
        return {QColor(0x7a, 0xa2, 0xf7), QColor(0xe0, 0xaf, 0x68), QColor(0x9e, 0xce, 0x6a),
                QColor(0x8b, 0x94, 0x9e), QColor(0xbb, 0x9a, 0xf7), QColor(0xff, 0x9e, 0x64)};
    return {QColor(0x1a, 0x4d, 0xb3), QColor(0x9c, 0x4a, 0x10), QColor(0x1b, 0x7a, 0x2b),
            QColor(0x6a, 0x73, 0x7d), QColor(0x7b, 0x2f, 0x9e), QColor(0xb3, 0x59, 0x00)};
}

// Does not tell the first character of a name from the others, as XML does. It only guides the
// colouring and decides nothing about the text.
bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u':' || c == u'_' || c == u'-' || c == u'.';
}

// Colours tags, attribute names and values, comments, CDATA, declarations and entities; a
// comment or CDATA section may go on over several lines.
class XmlHighlighter : public QSyntaxHighlighter {
public:
    // Starts without a document, because AddChild sets the parent only after construction;
    // BuildWindow attaches the document later. The cast picks the QObject constructor, since a
    // bare nullptr would fit the one for a document as well.
    explicit XmlHighlighter(const XmlColours& colours)
        : QSyntaxHighlighter(static_cast<QObject*>(nullptr)) {
        tag_.setForeground(colours.tag);
        attribute_.setForeground(colours.attribute);
        value_.setForeground(colours.value);
        comment_.setForeground(colours.comment);
        comment_.setFontItalic(true);
        special_.setForeground(colours.special);
        entity_.setForeground(colours.entity);
    }

protected:
    void highlightBlock(const QString& text) override {
        // Qt calls this for one line at a time, and the block state is all that passes from line
        // to line. Plain is set first, and Span replaces it when a construct runs past the end of
        // the line. A changed state makes Qt colour the next line again.
        setCurrentBlockState(kPlain);
        qsizetype i = 0;
        // The line begins inside a comment or section left open above. Span either colours up to
        // the end marker and moves i past it, or takes the whole line and leaves it open again.
        // The first line has the previous state -1, which matches neither case.
        if (previousBlockState() == kInComment && !Span(text, i, u"-->", comment_, kInComment))
            return;
        if (previousBlockState() == kInCdata && !Span(text, i, u"]]>", special_, kInCdata))
            return;
        while (i < text.size()) {
            const QStringView rest = QStringView(text).mid(i);
            // Comments and CDATA sections are tested before the general case below, which their
            // first two characters would match as well.
            if (rest.startsWith(u"<!--")) {
                if (!Span(text, i, u"-->", comment_, kInComment))
                    return;
            } else if (rest.startsWith(u"<![CDATA[")) {
                if (!Span(text, i, u"]]>", special_, kInCdata))
                    return;
            } else if (rest.startsWith(u"<?") || rest.startsWith(u"<!")) {
                const qsizetype end = text.indexOf(u'>', i);
                // Without a closing bracket the rest of the line is coloured, but no state is
                // passed on to the next line.
                const qsizetype stop = end < 0 ? text.size() : end + 1;
                setFormat(int(i), int(stop - i), special_);
                i = stop;
            } else if (rest.startsWith(u'<')) {
                Tag(text, i);
            } else if (rest.startsWith(u'&')) {
                const qsizetype end = text.indexOf(u';', i);
                // Without a semicolon in the rest of the line only the ampersand is coloured; i
                // still moves on, so the loop ends.
                const qsizetype stop = end < 0 ? i + 1 : end + 1;
                setFormat(int(i), int(stop - i), entity_);
                i = stop;
            } else {
                ++i;
            }
        }
    }

private:
    enum State { kPlain = 0, kInComment = 1, kInCdata = 2 };

    // Formats from `i` to the end marker; false when the line ends first (the state goes on).
    bool Span(const QString& text, qsizetype& i, QStringView end, const QTextCharFormat& format,
              State open) {
        const qsizetype found = text.indexOf(end, i);
        if (found < 0) {
            setFormat(int(i), int(text.size() - i), format);
            setCurrentBlockState(open);
            return false;
        }
        setFormat(int(i), int(found + end.size() - i), format);
        // Left just past the marker, so that the caller goes on with what follows on the same
        // line.
        i = found + end.size();
        return true;
    }

    // Colours a start or end tag within one line and leaves i past it. The tags that Indenter
    // writes are not wrapped, so no state for an open tag is kept. i moves on by at least one
    // character, which the loop in highlightBlock depends on.
    void Tag(const QString& text, qsizetype& i) {
        qsizetype j = i + 1;
        if (j < text.size() && text[j] == u'/')
            ++j;
        while (j < text.size() && IsNameChar(text[j]))
            ++j;
        setFormat(int(i), int(j - i), tag_);
        while (j < text.size()) {
            const QChar c = text[j];
            if (c == u'>' || (c == u'/' && j + 1 < text.size() && text[j + 1] == u'>')) {
                const qsizetype stop = c == u'>' ? j + 1 : j + 2;
                setFormat(int(j), int(stop - j), tag_);
                i = stop;
                return;
            }
            if (c == u'"' || c == u'\'') {
                // The value runs to the next quote of the same kind, so a bracket or the other
                // quote inside it does not end the tag. An unclosed value takes the rest of the
                // line.
                const qsizetype end = text.indexOf(c, j + 1);
                const qsizetype stop = end < 0 ? text.size() : end + 1;
                setFormat(int(j), int(stop - j), value_);
                j = stop;
            } else if (IsNameChar(c)) {
                const qsizetype start = j;
                while (j < text.size() && IsNameChar(text[j]))
                    ++j;
                setFormat(int(start), int(j - start), attribute_);
            } else {
                ++j;
            }
        }
        i = j;
    }

    QTextCharFormat tag_, attribute_, value_, comment_, special_, entity_;
};

// The margin of line numbers.
class LineNumbers : public QWidget {
public:
    explicit LineNumbers(CodeView& view);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CodeView& view_;
};

} // namespace

// The text pane: read-only, fixed-width, unwrapped, with a margin of line numbers that count
// from the first line of the part shown.
class CodeView : public QPlainTextEdit {
public:
    explicit CodeView(QWidget& parent) : QPlainTextEdit(&parent) {
        numbers_ = AddChild<LineNumbers>(*this, *this);
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // A different number of lines can change how many digits the margin needs.
        connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMargin(); });
        // dy is the distance the text was scrolled. The numbers already painted are moved along
        // with it, and only the uncovered strip has to be painted. Otherwise the height of the
        // changed area is repainted across the margin's full width.
        connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
            if (dy != 0)
                numbers_->scroll(0, dy);
            else
                numbers_->update(0, rect.y(), numbers_->width(), rect.height());
        });
    }

    void SetFirstLine(int line) {
        firstLine_ = line;
        UpdateMargin();
    }
    [[nodiscard]] int FirstLine() const { return firstLine_; }

    [[nodiscard]] int MarginWidth() const {
        // The last number is the widest. With 9990 as the first line and 20 lines it is 10009,
        // five digits, so the margin gets the width of six digits and half a line height.
        const int last = firstLine_ + std::max(1, blockCount()) - 1;
        const int digits = static_cast<int>(QString::number(last).size());
        return fontMetrics().horizontalAdvance(u'9') * (digits + 1) + fontMetrics().height() / 2;
    }

    // Called from LineNumbers::paintEvent, since Qt lets a widget be painted only during its own
    // paint event. The work is done here because the block geometry is protected in
    // QPlainTextEdit.
    void PaintNumbers(QPaintEvent& event) {
        QPainter painter(numbers_);
        painter.fillRect(event.rect(), palette().color(QPalette::AlternateBase));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.setFont(font());
        // Walks down from the first visible line and stops below the area to repaint, so the cost
        // depends on the window's height and not on the length of the text. Without wrapping, one
        // block is one line.
        QTextBlock block = firstVisibleBlock();
        auto top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
        auto bottom = top + qRound(blockBoundingRect(block).height());
        const int right = numbers_->width() - fontMetrics().height() / 4;
        while (block.isValid() && top <= event.rect().bottom()) {
            // blockNumber counts from 0 within the part shown, so firstLine_ is added to get the
            // number in the whole document.
            if (block.isVisible() && bottom >= event.rect().top())
                painter.drawText(0, top, right, fontMetrics().height(), Qt::AlignRight,
                                 QString::number(firstLine_ + block.blockNumber()));
            block = block.next();
            top = bottom;
            bottom = top + qRound(blockBoundingRect(block).height());
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPlainTextEdit::resizeEvent(event);
        const QRect area = contentsRect();
        // The margin belongs to no layout, so its place has to be set by hand whenever the view
        // changes size.
        numbers_->setGeometry(QRect(area.left(), area.top(), MarginWidth(), area.height()));
    }

private:
    void UpdateMargin() {
        // Shifts the text to the right by exactly the width that the margin then fills. Both have
        // to come from MarginWidth, or the numbers would cover the text or leave a gap.
        setViewportMargins(MarginWidth(), 0, 0, 0);
        const QRect area = contentsRect();
        numbers_->setGeometry(QRect(area.left(), area.top(), MarginWidth(), area.height()));
        numbers_->update();
    }

    LineNumbers* numbers_ = nullptr;
    int firstLine_ = 1;
};

namespace {

LineNumbers::LineNumbers(CodeView& view) : QWidget(&view), view_(view) {}

QSize LineNumbers::sizeHint() const {
    return {view_.MarginWidth(), 0};
}

void LineNumbers::paintEvent(QPaintEvent* event) {
    view_.PaintNumbers(*event);
}

// A regular file itself, not a link to one, nor a folder, FIFO, socket or device.
bool IsPlainFile(const QString& path) {
    // symlink_status looks at the entry itself and does not follow a link. With the error code
    // passed in, a file that is missing or cannot be examined gives another type, and so false,
    // instead of an exception.
    std::error_code error;
    return std::filesystem::symlink_status(
               std::filesystem::path(QFile::encodeName(path).toStdString()), error)
               .type() == std::filesystem::file_type::regular;
}

// The answer's text decoded as QXmlStreamReader decodes it: by its byte order mark, else by its
// declared encoding, else as UTF-8; so that the reader's character offsets point into it.
QString DecodedLike(const QString& declaredEncoding, const QByteArray& bytes) {
    // Given the bytes alone, encodingForData answers only when they begin with a byte order mark.
    if (const auto byBom = QStringConverter::encodingForData(bytes))
        return QStringDecoder(*byBom).decode(bytes);
    if (!declaredEncoding.isEmpty()) {
        const QByteArray name = declaredEncoding.toLatin1();
        QStringDecoder declared(name.constData());
        // A name that Qt has no decoder for leaves the decoder invalid, and the text is then read
        // as UTF-8.
        if (declared.isValid())
            return declared.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

QString MiB(std::int64_t bytes) {
    // One decimal, written the Czech way: 1572864 bytes give "1,5".
    return QLocale(QLocale::Czech).toString(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

// Reports trouble in the document and not to the caller: a file that cannot be opened, is too
// large or is empty returns early with only a note that says why. In the other cases there are
// lines to show, with a note when they are not fully indented XML.
AnswerDocument ReadAnswer(const QString& answerFile) {
    AnswerDocument document;
    QFile file(answerFile);
    if (!file.open(QIODevice::ReadOnly)) {
        document.note =
            QStringLiteral("Soubor s odpovědí nelze otevřít: %1").arg(file.errorString());
        return document;
    }
    // Asked before readAll, so that a file over the limit is not loaded. One of exactly the limit
    // is still shown.
    if (file.size() > kMaxViewedAnswerBytes) {
        document.note = QStringLiteral("Odpověď má %1 MiB; prohlížeč zobrazí odpověď do %2 MiB. "
                                       "Otevřete ji v jiném programu.")
                            .arg(MiB(file.size()), MiB(kMaxViewedAnswerBytes));
        return document;
    }
    const QByteArray bytes = file.readAll();
    // Handled apart, because the reader would report empty input as an XML error.
    if (bytes.isEmpty()) {
        document.note = QStringLiteral("Odpověď je prázdná.");
        return document;
    }
    QXmlStreamReader reader(bytes);
    Indenter indenter(document);
    // Also true when Indenter stopped at the depth limit; attachments named after that point are
    // then not listed.
    if (indenter.Run(reader)) {
        document.indented = true;
        const QDir folder = QFileInfo(answerFile).absoluteDir();
        for (const QString& name : indenter.Attachments()) {
            const QString path = folder.filePath(name);
            // A name is listed only if a regular file of that name stands beside the answer, and
            // only once however often the answer refers to it.
            if (IsPlainFile(path) && !document.attachments.contains(path))
                document.attachments << path;
        }
        if (indenter.TooDeepAt() >= 0) {
            document.note = QStringLiteral("Odpověď je vnořena hlouběji než %1 úrovní; od řádku %2 "
                                           "je zbytek zobrazen tak, jak přišel, bez odsazení.")
                                .arg(kViewerMaxDepth)
                                .arg(document.lines.size() + 1);
            // TooDeepAt counts characters of the decoded text and not bytes, so the bytes have to
            // be decoded the reader's way before the start is cut off.
            AddWrapped(document.lines, {},
                       DecodedLike(indenter.DeclaredEncoding(), bytes).mid(indenter.TooDeepAt()));
        }
        return document;
    }
    // Indenter has already written the lines up to the error. They are dropped, so that the text
    // is shown once and from its start. `indented` is not set on this path, so BuildWindow adds no
    // colouring.
    document.lines.clear();
    document.note = QStringLiteral("Odpověď není platné XML (řádek %1: %2); je zobrazena tak, "
                                   "jak přišla.")
                        .arg(reader.lineNumber())
                        .arg(reader.errorString());
    AddWrapped(document.lines, {}, QString::fromUtf8(bytes));
    return document;
}

AnswerViewer::AnswerViewer(const QString& answerFile, QWidget* parent)
    : QDialog(parent, Qt::Window), answerFile_(answerFile), document_(ReadAnswer(answerFile)) {
    // Qt deletes the window when it is closed, so it has to be created with new, and its pointer
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Odpověď – %1").arg(QFileInfo(answerFile).fileName()));
    BuildWindow();
    ShowPage(0);
}

void AnswerViewer::BuildWindow() {
    auto* layout = AddChild<QVBoxLayout>(*this);
    setLayout(layout);

    auto* path = AddChild<QLabel>(*this, QDir::toNativeSeparators(answerFile_));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    path->setObjectName(QStringLiteral("answerPath"));
    layout->addWidget(path);
    if (!document_.note.isEmpty()) {
        auto* note = AddChild<QLabel>(*this, document_.note);
        note->setObjectName(QStringLiteral("answerNote"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    findBar_ = AddChild<QWidget>(*this);
    auto* findLayout = AddChild<QHBoxLayout>(*findBar_);
    findBar_->setLayout(findLayout);
    findLayout->setContentsMargins(0, 0, 0, 0);
    auto* findLabel = AddChild<QLabel>(*findBar_, QStringLiteral("&Najít:"));
    findEdit_ = AddChild<QLineEdit>(*findBar_);
    findEdit_->setObjectName(QStringLiteral("findText"));
    findLabel->setBuddy(findEdit_);
    auto* findNext = AddChild<QPushButton>(*findBar_, QStringLiteral("Další"));
    auto* findPrevious = AddChild<QPushButton>(*findBar_, QStringLiteral("Předchozí"));
    findNote_ = AddChild<QLabel>(*findBar_);
    findLayout->addWidget(findLabel);
    findLayout->addWidget(findEdit_, 1);
    findLayout->addWidget(findNext);
    findLayout->addWidget(findPrevious);
    findLayout->addWidget(findNote_);
    // Stays hidden until ShowFindBar. The shortcuts for the next and previous match use its text
    // even so, and FindText does nothing while that is empty.
    findBar_->hide();
    layout->addWidget(findBar_);
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] { FindText(findEdit_->text()); });
    connect(findNext, &QPushButton::clicked, this, [this] { FindText(findEdit_->text()); });
    connect(findPrevious, &QPushButton::clicked, this,
            [this] { FindText(findEdit_->text(), false); });
    for (QPushButton* button : {findNext, findPrevious})
        button->setAutoDefault(false);

    view_ = AddChild<CodeView>(*this, *this);
    view_->setObjectName(QStringLiteral("answerText"));
    view_->setAccessibleName(QStringLiteral("Text odpovědi"));
    // Only text that was parsed is coloured. The highlighter belongs to the view and begins its
    // work when setDocument gives it the document.
    if (document_.indented)
        AddChild<XmlHighlighter>(*view_, ColoursFor(view_->palette()))
            ->setDocument(view_->document());
    layout->addWidget(view_, 1);

    pageBar_ = AddChild<QWidget>(*this);
    auto* pageLayout = AddChild<QHBoxLayout>(*pageBar_);
    pageBar_->setLayout(pageLayout);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    previousPage_ = AddChild<QPushButton>(*pageBar_, QStringLiteral("◀ Předchozí část"));
    pageLabel_ = AddChild<QLabel>(*pageBar_);
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    nextPage_ = AddChild<QPushButton>(*pageBar_, QStringLiteral("Další část ▶"));
    pageLayout->addWidget(previousPage_);
    pageLayout->addWidget(pageLabel_, 1, Qt::AlignCenter);
    pageLayout->addWidget(nextPage_);
    for (QPushButton* button : {previousPage_, nextPage_})
        button->setAutoDefault(false);
    // Needs no range check of its own: ShowPage clamps the number and disables the button at
    // either end.
    connect(previousPage_, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
    connect(nextPage_, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
    // Decided once, as document_ does not change after the constructor has read it.
    pageBar_->setVisible(PageCount() > 1);
    layout->addWidget(pageBar_);

    if (!document_.attachments.isEmpty()) {
        auto* attachmentsLabel =
            AddChild<QLabel>(*this, QStringLiteral("&Přílohy MTOM uložené do souborů:"));
        auto* attachments = AddChild<QListWidget>(*this);
        attachments->setObjectName(QStringLiteral("attachments"));
        attachmentsLabel->setBuddy(attachments);
        for (const QString& file : document_.attachments)
            attachments->addItem(QDir::toNativeSeparators(file));
        // Room for at most four rows and the frame, so a longer list scrolls. The items have to be
        // there already, because the height is taken from the first row.
        attachments->setMaximumHeight(attachments->sizeHintForRow(0) *
                                          std::min<int>(4, int(document_.attachments.size())) +
                                      2 * attachments->frameWidth() + 2);
        layout->addWidget(attachmentsLabel);
        layout->addWidget(attachments);
    }

    // addLayout wants a layout that has no parent yet, so AddChild cannot be used here; the smart
    // pointer owns the row until it is handed over.
    auto buttonRow = std::make_unique<QHBoxLayout>();
    QHBoxLayout* buttons = buttonRow.get();
    auto* copyAll = AddChild<QPushButton>(*this, QStringLiteral("&Kopírovat vše"));
    copyAll->setObjectName(QStringLiteral("copyAll"));
    auto* openFolder = AddChild<QPushButton>(
        *this, document_.attachments.isEmpty() ? QStringLiteral("&Otevřít složku")
                                               : QStringLiteral("&Otevřít složku s přílohami"));
    openFolder->setObjectName(QStringLiteral("openFolder"));
    auto* close = AddChild<QPushButton>(*this, QStringLiteral("&Zavřít"));
    buttons->addWidget(copyAll);
    buttons->addWidget(openFolder);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttonRow.release()); // owned by the window's layout
    for (QPushButton* button : {copyAll, openFolder})
        button->setAutoDefault(false);
    copyAll->setEnabled(!document_.lines.isEmpty());
    connect(copyAll, &QPushButton::clicked, this, [this] { CopyAll(); });
    connect(openFolder, &QPushButton::clicked, this, [this] { OpenFolder(); });
    // reject closes the dialog through QDialog::done, which deletes the window as WA_DeleteOnClose
    // asks.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* find = AddChild<QShortcut>(*this, QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { ShowFindBar(); });
    auto* again = AddChild<QShortcut>(*this, QKeySequence::FindNext, this);
    connect(again, &QShortcut::activated, this, [this] { FindText(findEdit_->text()); });
    auto* back = AddChild<QShortcut>(*this, QKeySequence::FindPrevious, this);
    connect(back, &QShortcut::activated, this, [this] { FindText(findEdit_->text(), false); });

    // About a hundred columns by forty lines of the fixed font, within the screen.
    const QFontMetrics metrics(view_->font());
    resize(metrics.horizontalAdvance(u'M') * 100, metrics.height() * 40);
    view_->setFocus();
}

int AnswerViewer::PageCount() const {
    // Rounds up: with parts of 1000 lines, 2001 lines make (2001 + 999) / 1000 = 3 parts. An empty
    // document still counts as one part, which keeps the upper bound of the clamp in ShowPage from
    // falling below 0.
    return std::max<int>(1,
                         int((document_.lines.size() + kViewerPageLines - 1) / kViewerPageLines));
}

QString AnswerViewer::ShownText() const {
    return view_->toPlainText();
}

int AnswerViewer::FirstShownLine() const {
    return view_->FirstLine();
}

void AnswerViewer::ShowPage(int page) {
    page_ = std::clamp(page, 0, PageCount() - 1);
    const qsizetype first = qsizetype{page_} * kViewerPageLines;
    const qsizetype count = std::min<qsizetype>(kViewerPageLines, document_.lines.size() - first);
    // Set before the text, so that when the new text changes the block count, the margin is worked
    // out with the right first line.
    view_->SetFirstLine(int(first) + 1);
    view_->setPlainText(count > 0 ? document_.lines.mid(first, count).join(u'\n') : QString());
    previousPage_->setEnabled(page_ > 0);
    nextPage_->setEnabled(page_ + 1 < PageCount());
    pageLabel_->setText(QStringLiteral("Řádky %1–%2 z %3 (část %4 z %5)")
                            .arg(first + 1)
                            .arg(first + count)
                            .arg(document_.lines.size())
                            .arg(page_ + 1)
                            .arg(PageCount()));
}

void AnswerViewer::ShowFindBar() {
    findBar_->show();
    findEdit_->setFocus();
    // The previous text is selected, so typing replaces it.
    findEdit_->selectAll();
}

bool AnswerViewer::FindText(const QString& text, bool forward) {
    findNote_->clear();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        forward ? QTextDocument::FindFlags() : QTextDocument::FindBackward;
    // Searches from the cursor, and a match becomes the selection, so the same call again goes on
    // to the next match.
    if (view_->find(text, flags))
        return true;
    // The other parts in turn, then this one again from its other end.
    const int pages = PageCount();
    // The last step comes back to the current part, for matches on the side of the cursor that the
    // first search did not cover.
    for (int step = 1; step <= pages; ++step) {
        // Adding `pages` keeps the index from going negative. Backwards from the first of 5 parts,
        // (0 - 1) % 5 is -1 in C++, plus 5 gives 4, the last part.
        const int page = ((page_ + (forward ? step : -step)) % pages + pages) % pages;
        const qsizetype first = qsizetype{page} * kViewerPageLines;
        const QStringList lines = document_.lines.mid(first, kViewerPageLines);
        // Looks through the stored lines, so that parts without a match are not loaded into the
        // view. Case is ignored because view_->find ignores it too when FindCaseSensitively is not
        // given.
        const bool there = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(text, Qt::CaseInsensitive);
        });
        if (!there)
            continue;
        if (page != page_)
            ShowPage(page);
        // The search has to enter the part from its far end. A newly set text has the cursor at
        // its start, where a backward search would find nothing, and in the current part the
        // cursor is still where the first search began.
        view_->moveCursor(forward ? QTextCursor::Start : QTextCursor::End);
        if (view_->find(text, flags))
            return true;
    }
    findNote_->setText(QStringLiteral("Text nebyl nalezen."));
    return false;
}

void AnswerViewer::CopyAll() const {
    // Takes the whole document and not only the part shown. The lines are copied as displayed,
    // with their indent and wrapping, so they can differ from the bytes in the file.
    QApplication::clipboard()->setText(document_.lines.join(u'\n'));
}

void AnswerViewer::OpenFolder() const {
    // Opens the answer's own folder, which is also where ReadAnswer looks for the attachments.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(answerFile_).absolutePath()));
}

} // namespace plomik
