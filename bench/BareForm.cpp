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
#include <type_traits>

namespace plomik::bench {

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

using ControlRow = std::remove_cvref_t<decltype(kControls)>::value_type;

// The same widget, height rule and geometry per row as the tool's form.
QWidget* MakeWidget(QDialog& dialog, const ControlRow& row, QRect& rect, int editHeight) {
    const QString caption = ToQString(row.caption);
    switch (row.kind) {
    case ControlKind::DefaultButton:
    case ControlKind::Button: {
        auto* button = new QPushButton(caption, &dialog); // owned by the dialog
        button->setDefault(row.kind == ControlKind::DefaultButton);
        return button;
    }
    case ControlKind::SortedList:
    case ControlKind::List: {
        auto* list = new QComboBox(&dialog);
        list->setMaxVisibleItems(std::max(1, (rect.height() - editHeight) / editHeight));
        rect.setHeight(std::max(editHeight, list->sizeHint().height()));
        return list;
    }
    case ControlKind::Edit:
    case ControlKind::PasswordEdit: {
        auto* edit = new QLineEdit(&dialog);
        if (row.kind == ControlKind::PasswordEdit)
            edit->setEchoMode(QLineEdit::Password);
        rect.setHeight(std::max(rect.height(), edit->sizeHint().height()));
        return edit;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(caption, &dialog);
        const int missing = box->sizeHint().height() - rect.height();
        if (missing > 0)
            rect.adjust(0, -missing / 2, 0, missing - missing / 2);
        return box;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(caption, &dialog);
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
    dialog.setFont(font);
    BuildControls(dialog, font);
}

} // namespace plomik::bench
