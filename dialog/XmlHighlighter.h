#pragma once
// The colours of the answer viewer's text: tags, attribute names and values, comments, CDATA,
// declarations and entities, line by line, a comment or CDATA section going on over several
// lines. Works on any QTextDocument; no widgets.

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QPalette;

namespace plomik {

// Colours of the XML constructs.
struct XmlColours {
    QColor tag, attribute, value, comment, special, entity;
};

// The colours for a palette: lighter ones when its base is dark.
XmlColours XmlColoursFor(const QPalette& palette);

class XmlHighlighter : public QSyntaxHighlighter {
public:
    explicit XmlHighlighter(const XmlColours& colours);

protected:
    void highlightBlock(const QString& text) override;

private:
    enum State { kPlain = 0, kInComment = 1, kInCdata = 2 };

    // Formats from `i` to the end marker; false when the line ends first (the state goes on).
    bool Span(const QString& text, qsizetype& i, QStringView end, const QTextCharFormat& format,
              State open);
    void Tag(const QString& text, qsizetype& i);

    QTextCharFormat tag_, attribute_, value_, comment_, special_, entity_;
};

} // namespace plomik
