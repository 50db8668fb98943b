/*
 * Builds the dialog's widgets from a shared table of rows given in dialog units. The font is fixed
 * first, since it sets both the unit size and the widgets' size hints; each row is then turned
 * into pixels, made into a widget that may correct its own rectangle, and placed. The dialog owns
 * the widgets.
 */
#include "BareForm.h"

#include "ControlTable.h"
#include "DialogUnits.h"
#include "MainDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

namespace plomik::bench {

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

using ControlRow = std::remove_cvref_t<decltype(kControls)>::value_type;

// A widget owned by `dialog` through Qt's parent chain.
template <typename Widget, typename... Args> Widget* AddChild(QDialog& dialog, Args&&... args) {
    // The parent goes last, as the Qt widget constructors used here expect; release() hands
    // ownership to that parent.
    return std::make_unique<Widget>(std::forward<Args>(args)..., &dialog).release();
}

// The same widget, height rule and geometry per row as the tool's form.
QWidget* MakeWidget(QDialog& dialog, const ControlRow& row, QRect& rect, int editHeight) {
    const QString caption = ToQString(row.caption);
    switch (row.kind) {
    case ControlKind::DefaultButton:
    case ControlKind::Button: {
        auto* button = AddChild<QPushButton>(dialog, caption);
        button->setDefault(row.kind == ControlKind::DefaultButton);
        return button;
    }
    case ControlKind::SortedList:
    case ControlKind::List: {
        auto* list = AddChild<QComboBox>(dialog);
        // The row's height covers the opened list, so the closed box is taken off first: 100 px
        // with an edit height of 20 shows (100 - 20) / 20 = 4 items.
        list->setMaxVisibleItems(std::max(1, (rect.height() - editHeight) / editHeight));
        // Only the closed box is placed, so the rectangle shrinks from the opened height.
        rect.setHeight(std::max(editHeight, list->sizeHint().height()));
        return list;
    }
    case ControlKind::Edit:
    case ControlKind::PasswordEdit: {
        auto* edit = AddChild<QLineEdit>(dialog);
        if (row.kind == ControlKind::PasswordEdit)
            edit->setEchoMode(QLineEdit::Password);
        rect.setHeight(std::max(rect.height(), edit->sizeHint().height()));
        return edit;
    }
    case ControlKind::CheckBox: {
        auto* box = AddChild<QCheckBox>(dialog, caption);
        // A box needing 21 px in a 16 px row lacks 5: the top moves up 2 and the bottom down 3,
        // which keeps it centred on its row.
        const int missing = box->sizeHint().height() - rect.height();
        if (missing > 0)
            rect.adjust(0, -missing / 2, 0, missing - missing / 2);
        return box;
    }
    case ControlKind::Label: {
        auto* label = AddChild<QLabel>(dialog, caption);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    }
    }
    return nullptr;
}

void BuildControls(QDialog& dialog, const QFont& font) {
    const DialogBaseUnits base = BaseUnitsOf(font);
    const QRect size = DialogUnitsToPixels(base, 0, 0, kDialogWidthUnits, kDialogHeightUnits);
    dialog.setFixedSize(size.width(), size.height());
    // The height of 12 vertical dialog units in pixels serves as the unit for list rows and as the
    // least height of a closed list.
    const int editHeight = DialogUnitsToPixels(base, 0, 0, 0, 12).height();
    for (const ControlRow& row : kControls) {
        QRect rect = DialogUnitsToPixels(base, row.x, row.y, row.width, row.height);
        QWidget* widget = MakeWidget(dialog, row, rect, editHeight);
        widget->setObjectName(ToQString(row.name));
        widget->setGeometry(rect);
    }
}

} // namespace

QString DialogTitle() {
    return ToQString(kMainDialogTitle);
}

void BuildBareForm(QDialog& dialog) {
    dialog.setWindowTitle(DialogTitle());
    QFont font = dialog.font();
    font.setPointSize(8);
    // Must come before the widgets are made, because their size hints are read at once and depend
    // on the inherited font.
    dialog.setFont(font);
    BuildControls(dialog, font);
}

} // namespace plomik::bench
