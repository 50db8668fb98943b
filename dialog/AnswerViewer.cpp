/*
 * Shows one answer in a dialog, a part of at most kViewerPageLines lines at a time. The
 * constructor reads the answer into document_, BuildWindow makes the widgets, and ShowPage then
 * fills the pane, so these three keep that order. The text pane numbers its lines from the first
 * line of the part, and its narrow margin widget calls back into the pane for width and painting.
 * Searching starts in the pane and goes on in document_.lines, switching parts when a match lies
 * elsewhere. Copying takes the whole document, not just the part shown.
 */
#include "AnswerViewer.h"

#include "AddChild.h"
#include "XmlHighlighter.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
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
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace plomik {

namespace {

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
        // Made before the rest of the setup because resizeEvent, UpdateMargin and PaintNumbers use
        // numbers_ without a null check.
        numbers_ = AddChild<LineNumbers>(*this, *this);
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // One more digit in the last line number needs a wider margin, so the width is worked out
        // again whenever the number of lines changes.
        connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMargin(); });
        // A non-zero dy means the text scrolled, so the numbers move by the same pixels; otherwise
        // only the strip beside the changed rectangle is repainted. Without this the numbers would
        // drift away from their lines.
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

    // Room for the digits of the last line number, one spare digit and half a line height. With
    // firstLine_ 10001 and 10000 blocks the last number is 20000, so the margin is six digits wide
    // plus the gap. The max keeps the sum valid for a pane without blocks.
    [[nodiscard]] int MarginWidth() const {
        const int last = firstLine_ + std::max(1, blockCount()) - 1;
        const int digits = static_cast<int>(QString::number(last).size());
        return fontMetrics().horizontalAdvance(u'9') * (digits + 1) + fontMetrics().height() / 2;
    }

    // Called from the margin's own paint event, the only time a painter may be open on numbers_.
    // It lives here because the block geometry it needs is protected in QPlainTextEdit.
    void PaintNumbers(QPaintEvent& event) {
        QPainter painter(numbers_);
        painter.fillRect(event.rect(), palette().color(QPalette::AlternateBase));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.setFont(font());
        // Starts at the first visible block and stops below the area to repaint, so the cost
        // depends on the height of the pane and not on the length of the part.
        QTextBlock block = firstVisibleBlock();
        auto top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
        auto bottom = top + qRound(blockBoundingRect(block).height());
        const int right = numbers_->width() - fontMetrics().height() / 4;
        while (block.isValid() && top <= event.rect().bottom()) {
            if (block.isVisible() && bottom >= event.rect().top())
                painter.drawText(0, top, right, fontMetrics().height(), Qt::AlignRight,
                                 QString::number(firstLine_ + block.blockNumber()));
            block = block.next();
            top = bottom;
            bottom = top + qRound(blockBoundingRect(block).height());
        }
    }

protected:
    // The margin is not in a layout, so its height must follow the pane here. The base class goes
    // first to lay out its own viewport.
    void resizeEvent(QResizeEvent* event) override {
        QPlainTextEdit::resizeEvent(event);
        const QRect area = contentsRect();
        numbers_->setGeometry(QRect(area.left(), area.top(), MarginWidth(), area.height()));
    }

private:
    // Reserves space to the left of the text, then lays the number widget over exactly that space;
    // both must use the same MarginWidth. The explicit update is needed when the numbers change
    // but the geometry does not, as between two parts whose last numbers have equally many digits.
    void UpdateMargin() {
        setViewportMargins(MarginWidth(), 0, 0, 0);
        const QRect area = contentsRect();
        numbers_->setGeometry(QRect(area.left(), area.top(), MarginWidth(), area.height()));
        numbers_->update();
    }

    LineNumbers* numbers_ = nullptr;
    // The number, counted from 1 in the whole answer, of the pane's first block.
    int firstLine_ = 1;
};

namespace {

// The members are defined down here because they need the complete CodeView, which in turn needs
// the class declared above it.
LineNumbers::LineNumbers(CodeView& view) : QWidget(&view), view_(view) {}

QSize LineNumbers::sizeHint() const {
    return {view_.MarginWidth(), 0};
}

void LineNumbers::paintEvent(QPaintEvent* event) {
    view_.PaintNumbers(*event);
}

} // namespace

AnswerViewer::AnswerViewer(const QString& answerFile, QWidget* parent)
    : QDialog(parent, Qt::Window), answerFile_(answerFile), document_(ReadAnswer(answerFile)) {
    // Qt deletes the window when it closes, so it must be created with new, and a pointer to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Odpověď – %1").arg(QFileInfo(answerFile).fileName()));
    BuildWindow();
    ShowPage(0);
}

// Runs once, after document_ is filled: the note, the colouring, the attachment list and the
// button texts depend on it. ShowPage and FindText use the widgets made here without checking
// them.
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
    // Hidden until the Find shortcut. The field keeps its text meanwhile, so the FindNext and
    // FindPrevious shortcuts work without the bar.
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
    // Text shown as it came need not be XML, so it gets no colouring. setPlainText keeps the same
    // QTextDocument, so one highlighter serves all parts.
    if (document_.indented)
        AddChild<XmlHighlighter>(*view_, XmlColoursFor(view_->palette()))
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
    // Stepping past either end does no harm, since ShowPage clamps the number.
    connect(previousPage_, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
    connect(nextPage_, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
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
        // Tall enough for up to four rows; more files scroll. With rows of 20 pixels and a frame
        // of 1, seven files give 4 * 20 + 2 + 2 = 84. Row 0 exists because the list is not empty
        // here.
        attachments->setMaximumHeight(attachments->sizeHintForRow(0) *
                                          std::min<int>(4, int(document_.attachments.size())) +
                                      2 * attachments->frameWidth() + 2);
        layout->addWidget(attachmentsLabel);
        layout->addWidget(attachments);
    }

    // The row has no parent until addLayout takes it, so the unique_ptr owns it in between and
    // frees it if a step throws.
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
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The shortcuts belong to the window, so they work whether the focus is in the text or in the
    // find field.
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

// Rounds up: 10000 lines make one part, 10001 make two. An empty answer still counts as one part,
// which keeps the clamp range in ShowPage valid.
int AnswerViewer::PageCount() const {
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
    // From here on page_ is a valid part number, counted from 0.
    page_ = std::clamp(page, 0, PageCount() - 1);
    const qsizetype first = qsizetype{page_} * kViewerPageLines;
    // The last part may be shorter: with 25000 lines, part 2 starts at index 20000 and holds 5000.
    const qsizetype count = std::min<qsizetype>(kViewerPageLines, document_.lines.size() - first);
    // Set before the text, so that the margin is measured with the new numbers when the block
    // count changes. setPlainText also puts the cursor at the start of the part.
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
    // Typing then replaces the previous search text.
    findEdit_->selectAll();
}

// Tries the pane from the cursor on and then the parts in the direction of the search. A match
// ends up selected in the pane. If no line holds the text, the part and the cursor stay as they
// were.
bool AnswerViewer::FindText(const QString& text, bool forward) {
    findNote_->clear();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        forward ? QTextDocument::FindFlags() : QTextDocument::FindBackward;
    if (view_->find(text, flags))
        return true;
    // The other parts in turn, then this one again from its other end.
    const int pages = PageCount();
    // The last step, equal to the number of parts, comes back to the starting part, to cover what
    // lies on the other side of the cursor.
    for (int step = 1; step <= pages; ++step) {
        // The remainder of a negative number is negative in C++, hence the added pages. Backward
        // from part 0 of 3, step 1 gives (-1 + 3) % 3 = 2 and step 2 gives 1.
        const int page = ((page_ + (forward ? step : -step)) % pages + pages) % pages;
        const qsizetype first = qsizetype{page} * kViewerPageLines;
        const QStringList lines = document_.lines.mid(first, kViewerPageLines);
        // Looking through the stored lines first avoids loading a part that has no match. Case is
        // ignored because the pane's find ignores it too without FindCaseSensitively.
        const bool there = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(text, Qt::CaseInsensitive);
        });
        if (!there)
            continue;
        if (page != page_)
            ShowPage(page);
        // The search must cover the whole part, so it starts at the top going forward and at the
        // bottom going backward.
        view_->moveCursor(forward ? QTextCursor::Start : QTextCursor::End);
        if (view_->find(text, flags))
            return true;
    }
    findNote_->setText(QStringLiteral("Text nebyl nalezen."));
    return false;
}

// Copies the lines as displayed, with their indentation, not the bytes of the file.
void AnswerViewer::CopyAll() const {
    QApplication::clipboard()->setText(document_.lines.join(u'\n'));
}

// The path is made absolute first, since a relative one would not give a usable file URL.
void AnswerViewer::OpenFolder() const {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(answerFile_).absolutePath()));
}

} // namespace plomik
