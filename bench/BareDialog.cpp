// The baseline: a plain QApplication and the bare form (see BareForm.h), with the probe.

#include "BareForm.h"
#include "StartupProbe.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    plomik::bench::StartupProbe probe(plomik::bench::DialogTitle(), false);
    QDialog dialog(nullptr, plomik::bench::kDialogFlags);
    plomik::bench::BuildBareForm(dialog);
    dialog.exec();
    return 0;
}
