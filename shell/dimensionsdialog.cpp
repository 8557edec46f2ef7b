#include "shell/dimensionsdialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "shell/bytestring.h"

namespace qtesk::shell {

DimensionsDialog::DimensionsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      form(BuildDimensionsForm(*this)) {
    form.widthLabel->setBuddy(form.width);
    form.heightLabel->setBuddy(form.height);
    form.width->setAccessibleName(tr("Width"));
    form.width->setAccessibleDescription(tr("The image's width in pixels, a multiple of 64"));
    form.height->setAccessibleName(tr("Height"));
    form.height->setAccessibleDescription(tr("The image's height in pixels, a multiple of 64"));
    form.ok->setAccessibleDescription(tr("Opens the image at this width and height"));
    form.cancel->setAccessibleDescription(tr("Keeps the image you had"));
    connect(form.ok, &QPushButton::clicked, this, &DimensionsDialog::accept);
    connect(form.cancel, &QPushButton::clicked, this, &DimensionsDialog::reject);
}

bool DimensionsDialog::Ask(std::string& width, std::string& height) {
    widthText = width;
    heightText = height;
    if (exec() != QDialog::Accepted) {
        return false;
    }
    width = widthText;
    height = heightText;
    return true;
}

int DimensionsDialog::exec() {
    WidthBox()->setText(TextToQt(widthText));
    HeightBox()->setText(TextToQt(heightText));
    WidthBox()->setFocus();
    WidthBox()->selectAll();
    return QDialog::exec();
}

void DimensionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt centres the prompt on the main window, which is not yet on the screen while a start-up
    // path is opened: the screen takes its place. The frame is not known yet, so the prompt sits
    // half a title bar low, close enough.
    const QWidget* owner = parentWidget();
    if (!event->spontaneous() && owner && !owner->isVisible() && owner->screen()) {
        move(owner->screen()->availableGeometry().center() - rect().center());
        setAttribute(Qt::WA_Moved, false);  // for this showing only
    }
}

void DimensionsDialog::accept() {
    widthText = TextFromQt(WidthBox()->text());
    heightText = TextFromQt(HeightBox()->text());
    QDialog::accept();
}

}  // namespace qtesk::shell
