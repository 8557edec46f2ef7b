/*
 * Asks for an image's width and height as texts and offers the sizes that fit the file's length as
 * a tool tip. Ask stores the offered texts and runs the dialog: exec copies them into the boxes,
 * accept copies the boxes back, and Ask returns the result, or nothing after a cancel.
 * SetFileLength should come before Ask, so that the tip matches the file in question. All of it
 * shares the one member that holds the two texts.
 */
#include "shell/dimensionsdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "image/dimensions.h"
#include "shell/bytestring.h"
#include "shell/dialogunits.h"
#include "shell/statictext.h"

namespace qtesk::shell {

QString SizesToolTip(std::int64_t length) {
    std::vector<image::Dimensions> sizes = image::AcceptedSizes(length);
    // By how far the longer side outgrows the shorter: w / h against h / w, in integers.
    const auto squareness = [](const image::Dimensions& size) {
        const std::int64_t longer = std::max(size.width, size.height);
        const std::int64_t shorter = std::min(size.width, size.height);
        // Orders by ratio, then by the longer side: 64 x 64 gives 1000000 and 128 x 64 gives
        // 2000000, so the square comes first. The lower bound of 1 keeps a zero side from dividing
        // by zero.
        return std::pair{longer * 1'000'000 / std::max<std::int64_t>(shorter, 1), longer};
    };
    // 128 x 64 and 64 x 128 compare equal, and a stable sort keeps them in the order AcceptedSizes
    // gave.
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
    // Twelve sizes thus show as a heading, ten sizes and this mark; exactly ten show without it.
    if (sizes.size() > SHOWN) {
        lines << QStringLiteral("…");
    }
    return lines.join(QLatin1Char('\n'));
}

DimensionsDialog::DimensionsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(tr("Diminsions"));
    // Qt 6.11 no longer names a window after its title for a screen reader.
    setAccessibleName(windowTitle());
    setFont(DialogFont());
    const DialogUnits units = MeasureDialogUnits(font());

    // In the order of the tab chain; the texts come last.
    widthBox = new QLineEdit(this);
    widthBox->setGeometry(units.ToPixels(33, 41, 40, 14));
    widthBox->setAccessibleName(tr("Width"));
    widthBox->setAccessibleDescription(tr("The image's width in pixels, a multiple of 64"));
    heightBox = new QLineEdit(this);
    heightBox->setGeometry(units.ToPixels(105, 41, 40, 14));
    heightBox->setAccessibleName(tr("Height"));
    heightBox->setAccessibleDescription(tr("The image's height in pixels, a multiple of 64"));

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(units.ToPixels(95, 7, 50, 14));
    ok->setAccessibleDescription(tr("Opens the image at this width and height"));
    connect(ok, &QPushButton::clicked, this, &DimensionsDialog::accept);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setGeometry(units.ToPixels(95, 24, 50, 14));
    cancel->setAccessibleDescription(tr("Keeps the image you had"));
    connect(cancel, &QPushButton::clicked, this, &DimensionsDialog::reject);

    NewText(tr("Please enter the Diminsions of this picture"), Qt::AlignLeft, this)
        ->setGeometry(units.ToPixels(7, 7, 84, 31));
    QLabel* heightLabel = NewText(tr("&Height:"), Qt::AlignLeft, this);
    heightLabel->setGeometry(units.ToPixels(77, 41, 24, 14));
    // The buddy makes the letter after the ampersand a shortcut that moves the focus to the box,
    // so the boxes must exist before their labels.
    heightLabel->setBuddy(heightBox);
    QLabel* widthLabel = NewText(tr("&Width:"), Qt::AlignLeft, this);
    widthLabel->setGeometry(units.ToPixels(7, 41, 22, 14));
    widthLabel->setBuddy(widthBox);

    setFixedSize(units.ToPixels(0, 0, 152, 62).size());
}

std::optional<DimensionsTexts> DimensionsDialog::Ask(const DimensionsTexts& offered) {
    texts = offered;
    // After a cancel the member still holds the offered texts, so the result of exec decides, not
    // the texts.
    if (exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return texts;
}

void DimensionsDialog::SetFileLength(std::int64_t length) {
    const QString tip = SizesToolTip(length);
    widthBox->setToolTip(tip);
    heightBox->setToolTip(tip);
}

int DimensionsDialog::exec() {
    // Filled afresh for each run, so that what was typed before a cancel does not come back.
    WidthBox()->setText(TextToQt(texts.width));
    HeightBox()->setText(TextToQt(texts.height));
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
    // A spontaneous event comes from the window system, as when a minimised window is restored;
    // the prompt then stays where the user left it.
    if (!event->spontaneous() && owner && !owner->isVisible() && owner->screen()) {
        // Subtracting half the prompt's own size turns the screen's centre into a top left corner:
        // 959,539 less 149,59 puts a 300 x 120 prompt at 810,480.
        move(owner->screen()->availableGeometry().center() - rect().center());
        // The move marks the prompt as placed by hand, which would keep Qt from centring it on the
        // main window next time.
        setAttribute(Qt::WA_Moved, false);  // for this showing only
    }
}

void DimensionsDialog::accept() {
    // Stored before the base class ends the loop in exec, because Ask reads the texts as soon as
    // that returns. They are kept as typed, not parsed into numbers.
    texts = {TextFromQt(WidthBox()->text()), TextFromQt(HeightBox()->text())};
    QDialog::accept();
}

}  // namespace qtesk::shell
