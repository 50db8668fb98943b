#pragma once
// The real main dialog on a fake client library, with the user's folders in a temporary place.

#include "ControlTable.h"
#include "FakeLibrary.h"
#include "MainDialog.h"
#include "ProxyBinding.h"
#include "UserDirs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace plomik::test {

struct DialogFixture {
    // The fake with the seven exports; tests of the optional exports name another variant.
    explicit DialogFixture(const std::string& library = PLOMIK_FAKE_FULL)
        : fake(library), binding(library) {}

    UserDirs dirs;
    FakeLibrary fake;
    ProxyBinding binding;
    std::unique_ptr<MainDialog> dialog;

    fake::Control& Fake() const { return fake.Control(); }

    // Builds a new dialog and runs its start-up (as a restart of the tool would).
    MainDialog& Start() {
        dialog = std::make_unique<MainDialog>(binding);
        dialog->OnInitDialog();
        return *dialog;
    }

    QComboBox& List(int id) const { return *qobject_cast<QComboBox*>(dialog->Control(id)); }
    QLineEdit& Edit(int id) const { return *qobject_cast<QLineEdit*>(dialog->Control(id)); }
    QCheckBox& Box(int id) const { return *qobject_cast<QCheckBox*>(dialog->Control(id)); }

    [[nodiscard]] QStringList Items(int id) const {
        QStringList items;
        for (int i = 0; i < List(id).count(); ++i)
            items << List(id).itemText(i);
        return items;
    }

    // A press of "Spustit službu", as the user would.
    void Run() const { QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton); }

    // A choice by the user: keyboard selection in the closed list, which the user's own
    // handlers hear.
    void Choose(int id, int index) const {
        QComboBox& list = List(id);
        list.setFocus();
        while (list.currentIndex() < index)
            QTest::keyClick(&list, Qt::Key_Down);
        while (list.currentIndex() > index)
            QTest::keyClick(&list, Qt::Key_Up);
    }

    // Every call of `function` that the fake recorded, with its arguments.
    [[nodiscard]] std::vector<std::vector<std::string>> CallsOf(const std::string& function) const {
        std::vector<std::vector<std::string>> found;
        for (const auto& call : Fake().calls)
            if (call.function == function)
                found.push_back(call.args);
        return found;
    }
};

} // namespace plomik::test
