/*
 * Lays out a fixed-size box with a logo, an OK button and four centred texts, placed in dialog
 * units taken from the dialog's font. The constructor does all of this once, and the paint handler
 * draws the skin across the whole client area, beneath the child widgets.
 */
#include "shell/aboutdialog.h"

#include <QPainter>
#include <QPushButton>
#include <vector>

#include "shell/dialogunits.h"
#include "shell/logo.h"
#include "shell/skin.h"
#include "shell/statictext.h"

namespace qtesk::shell {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(tr("About QTesk"));
    // Qt 6.11 no longer names a window after its title for a screen reader.
    setAccessibleName(windowTitle());
    // Set before the units are measured: the places below scale with this font.
    setFont(DialogFont());
    const DialogUnits units = MeasureDialogUnits(font());

    auto* logo = new Logo(this);
    // Only the corner counts, as a move leaves the logo's size alone.
    logo->move(units.ToPixels(7, 7, 117, 31).topLeft());
    logo->setAccessibleName(tr("QTesk"));
    logo->setAccessibleDescription(tr("The program's logo"));

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(units.ToPixels(7, 123, 117, 14));
    ok->setAccessibleDescription(tr("Closes the About box"));
    connect(ok, &QPushButton::clicked, this, &AboutDialog::accept);

    std::vector<QWidget*> statics{logo};
    const auto addLine = [&](const QString& text, const QRect& place) {
        StaticText* line = NewText(text, Qt::AlignHCenter, this);
        line->setGeometry(place);
        statics.push_back(line);
    };
    addLine(tr("Quillmoss's Tesk Version 2"), units.ToPixels(7, 42, 117, 8));
    addLine(tr("Idea by Quillmoss; designed and written by the QTesk team"),
            units.ToPixels(7, 55, 117, 28));
    addLine(tr("See the README; report problems on the issue tracker"),
            units.ToPixels(7, 83, 117, 17));
    addLine(tr("Thanks to all who try it and report what they find"),
            units.ToPixels(7, 103, 117, 18));
    // Comes after the last addLine, so that the list holds the logo and all four texts.
    ChooseAboutControlColours(statics);

    // The 117 units of content plus 7 on either side make 131.
    setFixedSize(units.ToPixels(0, 0, 131, 144).size());
    ok->setFocus();
}

void AboutDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintSkin(painter, size());
}

}  // namespace qtesk::shell
