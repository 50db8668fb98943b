/*
 * Colours XML one line at a time, using plain character scans instead of a parser, so unfinished
 * text still gets colours. highlightBlock walks the line with an index that Span and Tag receive
 * by reference and move past what they coloured. The block state kept by Qt links the lines: it
 * records whether a comment or CDATA section is still open at the line's end.
 */
#include "XmlHighlighter.h"

#include <QPalette>

namespace plomik {

namespace {

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u':' || c == u'_' || c == u'-' || c == u'.';
}

} // namespace

XmlColours XmlColoursFor(const QPalette& palette) {
    // Lightness runs from 0 to 255, so 128 splits it in half. The values follow the field order of
    // XmlColours.
    if (palette.color(QPalette::Base).lightness() < 128)
        return {QColor(0x7a, 0xa2, 0xf7), QColor(0xe0, 0xaf, 0x68), QColor(0x9e, 0xce, 0x6a),
                QColor(0x8b, 0x94, 0x9e), QColor(0xbb, 0x9a, 0xf7), QColor(0xff, 0x9e, 0x64)};
    return {QColor(0x1a, 0x4d, 0xb3), QColor(0x9c, 0x4a, 0x10), QColor(0x1b, 0x7a, 0x2b),
            QColor(0x6a, 0x73, 0x7d), QColor(0x7b, 0x2f, 0x9e), QColor(0xb3, 0x59, 0x00)};
}

// The cast picks the QObject overload over the QTextDocument one; no document is attached until
// setDocument is called.
XmlHighlighter::XmlHighlighter(const XmlColours& colours)
    : QSyntaxHighlighter(static_cast<QObject*>(nullptr)) {
    tag_.setForeground(colours.tag);
    attribute_.setForeground(colours.attribute);
    value_.setForeground(colours.value);
    comment_.setForeground(colours.comment);
    comment_.setFontItalic(true);
    special_.setForeground(colours.special);
    entity_.setForeground(colours.entity);
}

void XmlHighlighter::highlightBlock(const QString& text) {
    // Reset first, as a block keeps its old state: otherwise a line whose comment has just been
    // closed would still pass it on.
    setCurrentBlockState(kPlain);
    qsizetype i = 0;
    if (previousBlockState() == kInComment && !Span(text, i, u"-->", comment_, kInComment))
        return;
    if (previousBlockState() == kInCdata && !Span(text, i, u"]]>", special_, kInCdata))
        return;
    while (i < text.size()) {
        const QStringView rest = QStringView(text).mid(i);
        // Comments and CDATA must be tested before the general "<!", which would end them at the
        // first ">".
        if (rest.startsWith(u"<!--")) {
            if (!Span(text, i, u"-->", comment_, kInComment))
                return;
        } else if (rest.startsWith(u"<![CDATA[")) {
            if (!Span(text, i, u"]]>", special_, kInCdata))
                return;
        } else if (rest.startsWith(u"<?") || rest.startsWith(u"<!")) {
            const qsizetype end = text.indexOf(u'>', i);
            const qsizetype stop = end < 0 ? text.size() : end + 1;
            setFormat(int(i), int(stop - i), special_);
            i = stop;
        } else if (rest.startsWith(u'<')) {
            Tag(text, i);
        } else if (rest.startsWith(u'&')) {
            const qsizetype end = text.indexOf(u';', i);
            // Without a semicolon only the ampersand is coloured and the scan resumes right after
            // it.
            const qsizetype stop = end < 0 ? i + 1 : end + 1;
            setFormat(int(i), int(stop - i), entity_);
            i = stop;
        } else {
            ++i;
        }
    }
}

bool XmlHighlighter::Span(const QString& text, qsizetype& i, QStringView end,
                          const QTextCharFormat& format, State open) {
    // Continuing a comment with "a --> b", the marker is found at 2, five characters are coloured
    // and i becomes 5.
    const qsizetype found = text.indexOf(end, i);
    if (found < 0) {
        setFormat(int(i), int(text.size() - i), format);
        setCurrentBlockState(open);
        return false;
    }
    setFormat(int(i), int(found + end.size() - i), format);
    i = found + end.size();
    return true;
}

// For <a b='1'/> the name ends at 2, b is at 3, the value covers 5 to 7, and "/>" leaves i at 10.
void XmlHighlighter::Tag(const QString& text, qsizetype& i) {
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
            // Only the same quote character closes the value, so a ">" or the other quote inside
            // it does not end the tag.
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

} // namespace plomik
