#include "shell/aboutdialog.h"

#include <QPainter>
#include <QPushButton>

#include "resources/resourceids.h"
#include "shell/dialogbuilder.h"
#include "shell/skin.h"

namespace qtesk::shell {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    const Controls controls =
        BuildDialog(*this, resources::FindDialogTemplate(resources::DLG_ABOUT));
    ChooseAboutControlColors(controls);
    auto* ok = controls.Control<QPushButton>(resources::IDOK);
    connect(ok, &QPushButton::clicked, this, &AboutDialog::accept);
    ok->setFocus();
}

void AboutDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintSkin(painter, size());
}

}  // namespace qtesk::shell
