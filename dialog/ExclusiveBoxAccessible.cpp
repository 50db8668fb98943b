/*
 * Gives marked check boxes an accessible interface whose toggle and press actions go through
 * QCheckBox::click, so the clicked signal fires for them too. Marking a box sets a dynamic
 * property and drops the interface Qt holds for it; the factory later recognises the property and
 * builds the replacement. The factory has to be installed before a marked box is queried again, or
 * Qt builds its standard interface.
 */
#include "ExclusiveBoxAccessible.h"

#include <QAccessibleWidget>
#include <QCheckBox>

#include <memory>

namespace plomik {

namespace {

constexpr const char* kExclusiveProperty = "plomikExclusiveBox";

// A check box as assistive technology sees it (role, name, state, actions), whose actions click it.
class ExclusiveBoxAccessible : public QAccessibleWidget {
public:
    explicit ExclusiveBoxAccessible(QCheckBox& box)
        : QAccessibleWidget(&box, QAccessible::CheckBox) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            QString name = widget()->accessibleName();
            if (!name.isEmpty())
                return name;
            // Every ampersand goes, so the mnemonic marker is not read out: "&Nahradit" becomes
            // "Nahradit".
            QString caption = Box().text();
            caption.remove(u'&');
            return caption;
        }
        return QAccessibleWidget::text(kind);
    }

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Box().checkState() == Qt::Checked;
        state.checkStateMixed = Box().checkState() == Qt::PartiallyChecked;
        return state;
    }

    [[nodiscard]] QStringList actionNames() const override {
        QStringList names;
        // A disabled box offers neither action, in step with doAction, which ignores requests
        // then.
        if (widget()->isEnabled())
            names << toggleAction() << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (!widget()->isEnabled())
            return;
        if (action == toggleAction() || action == pressAction())
            Box().click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    [[nodiscard]] QCheckBox& Box() const { return *static_cast<QCheckBox*>(widget()); }
};

} // namespace

void MarkExclusiveBox(QCheckBox& box) {
    box.setProperty(kExclusiveProperty, true);
    // Qt made the box's interface when the box was built; the next query makes ours.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&box))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QAccessibleInterface* ExclusiveBoxAccessibleFactory(const QString& className, QObject* object) {
    auto* box = qobject_cast<QCheckBox*>(object);
    // Qt asks with each class name up the inheritance chain, so a class derived from QCheckBox
    // matches once that name is reached.
    if (className != QLatin1StringView("QCheckBox") || box == nullptr ||
        !box->property(kExclusiveProperty).toBool())
        return nullptr;
    // Qt's accessibility cache owns the interface.
    return std::make_unique<ExclusiveBoxAccessible>(*box).release();
}

} // namespace plomik
