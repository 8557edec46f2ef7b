/*
 * Turns a dialog template into live Qt widgets. BuildDialog sets font and caption, measures dialog
 * units from that font, then makes, places and records the controls in template order before it
 * sizes the dialog. The three form builders run it on their own template and fetch the controls by
 * id as typed pointers; a failed lookup goes to MissingControl, which ends the program. The dialog
 * is the widgets' parent and owns them, so the forms hold plain pointers that are good only while
 * it lives.
 */
#include "shell/dialogbuilder.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <cstdlib>

#include "resources/resourceids.h"
#include "shell/bitmaps.h"
#include "shell/bytestring.h"

namespace qtesk::shell {

namespace {

// To the nearest pixel, halves up, as the templates' sizes were laid out for.
int Scale(int units, int base, int divisor) {
    // Doubling both sides adds the half without fractions: 7 units at base 6 over 4 are 10.5,
    // worked out as 88 / 8 = 11. The product is taken in 64 bits so that it cannot overflow on the
    // way.
    return static_cast<int>((static_cast<long long>(units) * base * 2 + divisor) / (2 * divisor));
}

QLabel* MakeText(const QString& text, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new StaticText(text, parent);
    // Without this a label guesses from the text whether it is rich text, and could take a
    // translation for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

// A template's text in the user's language, in the context of the dialog that shows it.
QString TemplateText(const QWidget& dialog, const std::string& text) {
    if (text.empty()) {
        return {};
    }
    // The meta-object is that of the dialog's own class, so the context is its name with the
    // namespaces, and the translations must be filed under exactly that.
    return QCoreApplication::translate(dialog.metaObject()->className(), text.c_str());
}

// The parent takes ownership of the widget. BuildDialog uses the result at once, so a new kind
// needs its own case here, and one in IsStatic if it belongs among the statics.
QWidget* MakeControl(const resources::ControlTemplate& control, QWidget* parent) {
    const QString text = TemplateText(*parent, control.text);
    switch (control.kind) {
        case resources::ControlKind::Text:
            return MakeText(text, Qt::AlignLeft, parent);
        case resources::ControlKind::CentredText:
            return MakeText(text, Qt::AlignHCenter, parent);
        case resources::ControlKind::Frame: {
            auto* frame = new QFrame(parent);
            frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            return frame;
        }
        case resources::ControlKind::Picture: {
            auto* picture = new QLabel(parent);
            // Takes the name from the template, not the translated text above, so that no
            // translation can change which bitmap is loaded.
            picture->setPixmap(LoadBitmap(control.text));
            // Clicks on a picture belong to the dialog beneath it.
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            return picture;
        }
        case resources::ControlKind::PushButton:
        case resources::ControlKind::DefaultButton: {
            auto* button = new QPushButton(text, parent);
            // Set for both kinds, so a plain button is explicitly not the default one.
            button->setDefault(control.kind == resources::ControlKind::DefaultButton);
            return button;
        }
        case resources::ControlKind::PushToggle:
            return new PushToggle(text, parent);
        case resources::ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            return bar;
        }
        case resources::ControlKind::Edit:
            return new QLineEdit(text, parent);
    }
    return nullptr;
}

bool IsStatic(resources::ControlKind kind) {
    return kind == resources::ControlKind::Text || kind == resources::ControlKind::CentredText ||
           kind == resources::ControlKind::Frame || kind == resources::ControlKind::Picture;
}

}  // namespace

StaticText::StaticText(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void StaticText::SetTextBackground(std::optional<QColor> colour) {
    textBackground = colour;
    // Schedules a repaint, since the colour is only looked at when painting.
    update();
}

void StaticText::paintEvent(QPaintEvent* event) {
    if (!textBackground) {
        QLabel::paintEvent(event);
        return;
    }
    // Each line of text on its own box of the colour, the rest of the control left as it is.
    QPainter painter(this);
    // In opaque mode drawText fills the background behind the text itself, which is what gives
    // each line its box.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(*textBackground);
    painter.setPen(palette().color(foregroundRole()));
    // Only the text, its alignment and its colour are taken from the label here; rich text would
    // show as raw markup, which is why MakeText sets plain text.
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, text());
}

PushToggle::PushToggle(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCheckable(true);
    // Enter stays with the default button while the toggle has the focus.
    setAutoDefault(false);
}

void PushToggle::paintEvent(QPaintEvent* event) {
    if (!isChecked()) {
        QPushButton::paintEvent(event);
        return;
    }
    // Down: the style's pressed button, on the window's dark shade rather than a face a shade
    // darker than the raised one.
    QStyleOptionButton option;
    initStyleOption(&option);
    // Both flags have to change, as a style may look at either to choose between the raised and
    // the pressed face.
    option.state |= QStyle::State_Sunken;
    option.state &= ~QStyle::State_Raised;
    // One palette for every paint: the style keeps what it draws by the palette's identity.
    if (downFrom != palette().cacheKey()) {
        downFrom = palette().cacheKey();
        downPalette = palette();
        // A factor of 125 divides the brightness by 1.25, so a dark shade of 160 becomes 128. The
        // copy is made again once the widget's palette has a new key, as after a change of theme.
        downPalette.setColor(QPalette::Button, palette().color(QPalette::Dark).darker(125));
    }
    option.palette = downPalette;
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
}

QRect DialogUnits::ToPixels(int x, int y, int cx, int cy) const {
    // Each edge on its own, so that controls that meet in the template meet on the screen.
    const int left = Scale(x, baseX, 4);
    const int top = Scale(y, baseY, 8);
    return QRect(left, top, Scale(x + cx, baseX, 4) - left, Scale(y + cy, baseY, 8) - top);
}

QFont TemplateFont(const resources::DialogTemplate& dialogTemplate) {
    const QString family = TextToQt(dialogTemplate.fontName);
    QFont font;
    if (QFontDatabase::hasFamily(family)) {
        font.setFamily(family);
    } else {
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSize(dialogTemplate.pointSize);
    return font;
}

DialogUnits MeasureDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The 52 letters over 26 give twice the average width, and adding 1 before halving rounds it:
    // 338 pixels give 13, then 7, while 320 give 12, then 6.
    return {(alphabet / 26 + 1) / 2, metrics.height()};
}

void MissingControl(int id, const char* type) {
    qFatal("control %d is not a %s of the dialog's template", id, type);
    std::abort();  // in case the message handler returns
}

Controls BuildDialog(QDialog& dialog, const resources::DialogTemplate& dialogTemplate) {
    const QFont font = TemplateFont(dialogTemplate);
    dialog.setFont(font);
    dialog.setWindowTitle(TemplateText(dialog, dialogTemplate.caption));
    // Measured from the same font the dialog was just given, so that the layout fits the text
    // drawn in it.
    const DialogUnits units = MeasureDialogUnits(font);

    Controls controls;
    for (const resources::ControlTemplate& control : dialogTemplate.controls) {
        // Children made in this order get their tab and stacking order from it, so reordering a
        // template changes both.
        QWidget* widget = MakeControl(control, &dialog);
        QRect place = units.ToPixels(control.x, control.y, control.cx, control.cy);
        if (control.kind == resources::ControlKind::Picture) {
            // A bitmap that did not load leaves the picture at the template's size; otherwise the
            // bitmap's size wins, counted in logical pixels so that a high-density screen does not
            // enlarge it.
            if (const auto* picture = static_cast<QLabel*>(widget); !picture->pixmap().isNull()) {
                place.setSize(picture->pixmap().deviceIndependentSize().toSize());
            }
        }
        widget->setGeometry(place);
        widget->setFocusPolicy(control.tabStop ? Qt::StrongFocus : Qt::NoFocus);
        // A control hidden explicitly here stays hidden when the dialog is shown, until the code
        // shows it.
        widget->setVisible(control.visible);
        // ID_NONE is -1 and stays out of the map. Ids must be unique within a template, since a
        // later control would replace an earlier one under the same id.
        if (control.id > 0) {
            controls.byId[control.id] = widget;
        }
        if (IsStatic(control.kind)) {
            controls.statics.push_back(widget);
        }
    }

    const QRect client = units.ToPixels(0, 0, dialogTemplate.cx, dialogTemplate.cy);
    if (dialogTemplate.resizable) {
        dialog.resize(client.size());
    } else {
        // Fixes the client area, without the window's frame.
        dialog.setFixedSize(client.size());
    }
    return controls;
}

MainForm BuildMainForm(QDialog& dialog) {
    MainForm form{BuildDialog(dialog, resources::FindDialogTemplate(resources::DLG_MAIN))};
    const Controls& made = form.controls;
    form.previewArea = made.Control<QFrame>(resources::CTL_PREVIEW_AREA);
    form.open = made.Control<QPushButton>(resources::CTL_OPEN);
    form.split = made.Control<QPushButton>(resources::CTL_SPLIT);
    form.progress = made.Control<QProgressBar>(resources::CTL_PROGRESS);
    form.preview = made.Control<QPushButton>(resources::CTL_PREVIEW);
    // Texts and pictures are both QLabels, so the type check cannot tell a picture from a text
    // under this id.
    form.logo = made.Control<QLabel>(resources::CTL_LOGO);
    return form;
}

DimensionsForm BuildDimensionsForm(QDialog& dialog) {
    DimensionsForm form{
        BuildDialog(dialog, resources::FindDialogTemplate(resources::DLG_DIMENSIONS))};
    const Controls& made = form.controls;
    form.widthLabel = made.Control<QLabel>(resources::CTL_WIDTH_LABEL);
    form.width = made.Control<QLineEdit>(resources::CTL_WIDTH);
    form.heightLabel = made.Control<QLabel>(resources::CTL_HEIGHT_LABEL);
    form.height = made.Control<QLineEdit>(resources::CTL_HEIGHT);
    // The buttons are only found here; connecting them is left to the caller.
    form.ok = made.Control<QPushButton>(resources::IDOK);
    form.cancel = made.Control<QPushButton>(resources::IDCANCEL);
    return form;
}

AboutForm BuildAboutForm(QDialog& dialog) {
    AboutForm form{BuildDialog(dialog, resources::FindDialogTemplate(resources::DLG_ABOUT))};
    form.logo = form.controls.Control<QLabel>(resources::CTL_LOGO);
    form.ok = form.controls.Control<QPushButton>(resources::IDOK);
    return form;
}

}  // namespace qtesk::shell
