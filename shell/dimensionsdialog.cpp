#include "shell/dimensionsdialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "image/dimensions.h"
#include "shell/bytestring.h"

namespace qtesk::shell {

QString SizesToolTip(std::int64_t length) {
    std::vector<image::Dimensions> sizes = image::AcceptedSizes(length);
    // By how far the longer side outgrows the shorter: w / h against h / w, in integers.
    const auto squareness = [](const image::Dimensions& size) {
        const std::int64_t longer = std::max(size.width, size.height);
        const std::int64_t shorter = std::min(size.width, size.height);
        return std::pair{longer * 1'000'000 / std::max<std::int64_t>(shorter, 1), longer};
    };
    std::stable_sort(sizes.begin(), sizes.end(),
                     [&](const image::Dimensions& a, const image::Dimensions& b) {
                         return squareness(a) < squareness(b);
                     });
    constexpr std::size_t SHOWN = 10;
    QStringList lines;
    lines << (sizes.empty() ? DimensionsDialog::tr("No size fits the file's %1 bytes")
                            : DimensionsDialog::tr("Sizes that fit the file's %1 bytes:"))
                 .arg(static_cast<qlonglong>(length));
    for (std::size_t i = 0; i < sizes.size() && i < SHOWN; ++i) {
        lines << QStringLiteral("%1 x %2").arg(sizes[i].width).arg(sizes[i].height);
    }
    if (sizes.size() > SHOWN) {
        lines << QStringLiteral("…");
    }
    return lines.join(QLatin1Char('\n'));
}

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

void DimensionsDialog::SetFileLength(std::int64_t length) {
    const QString tip = SizesToolTip(length);
    form.width->setToolTip(tip);
    form.height->setToolTip(tip);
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
