#include "shell/aboutdialog.h"

#include <QPainter>
#include <QPushButton>

#include "shell/dialogbuilder.h"
#include "shell/skin.h"

namespace qtesk::shell {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    const AboutForm form = BuildAboutForm(*this);
    ChooseAboutControlColours(form.controls);
    form.logo->setAccessibleName(tr("QTesk"));
    form.logo->setAccessibleDescription(tr("The program's logo"));
    form.ok->setAccessibleDescription(tr("Closes the About box"));
    connect(form.ok, &QPushButton::clicked, this, &AboutDialog::accept);
    form.ok->setFocus();
}

void AboutDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintSkin(painter, size());
}

}  // namespace qtesk::shell
