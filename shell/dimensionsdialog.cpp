#include "dimensionsdialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "bytestring.h"
#include "resourceids.h"

DimensionsDialog::DimensionsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      controls(BuildDialog(*this, FindDialogTemplate(DLG_DIMENSIONS))) {
    connect(static_cast<QPushButton*>(controls.at(IDOK)), &QPushButton::clicked, this,
            &DimensionsDialog::accept);
    connect(static_cast<QPushButton*>(controls.at(IDCANCEL)), &QPushButton::clicked, this,
            &DimensionsDialog::reject);
}

int DimensionsDialog::exec() {
    WidthBox()->setText(TextToQt(widthText));
    HeightBox()->setText(TextToQt(heightText));
    WidthBox()->setFocus();
    WidthBox()->selectAll();
    return QDialog::exec();
}

void DimensionsDialog::accept() {
    widthText = TextFromQt(WidthBox()->text());
    heightText = TextFromQt(HeightBox()->text());
    QDialog::accept();
}

QLineEdit* DimensionsDialog::WidthBox() const {
    return static_cast<QLineEdit*>(controls.at(CTL_WIDTH));
}

QLineEdit* DimensionsDialog::HeightBox() const {
    return static_cast<QLineEdit*>(controls.at(CTL_HEIGHT));
}
