#include "aboutdialog.h"

#include <QPushButton>

#include "dialogbuilder.h"
#include "resourceids.h"

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    const Controls controls = BuildDialog(*this, FindDialogTemplate(DLG_ABOUT));
    auto* ok = static_cast<QPushButton*>(controls.at(IDOK));
    connect(ok, &QPushButton::clicked, this, &AboutDialog::accept);
    ok->setFocus();
}
