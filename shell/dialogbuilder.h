#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

#include "resources/dialogtemplates.h"

class QDialog;
class QFrame;
class QLineEdit;
class QProgressBar;

namespace qtesk::shell {

// A text label that a dialog may have drawn on a colour of its choosing, line by line.
class StaticText : public QLabel {
    Q_OBJECT

public:
    StaticText(const QString& text, QWidget* parent);

    // No colour: the text is drawn straight onto what lies behind the control.
    void SetTextBackground(std::optional<QColor> colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> textBackground;
};

// A checkable push button that stays down while it is checked: sunken, on a face dark enough to
// tell from the raised one at a glance.
class PushToggle : public QPushButton {
    Q_OBJECT

public:
    PushToggle(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPalette downPalette;
    qint64 downFrom = 0;  // the cache key of the palette it was made from
};

// Dialog units in pixels: a quarter of the font's average character width across, an eighth of
// its height down.
struct DialogUnits {
    int baseX = 0;
    int baseY = 0;

    QRect ToPixels(int x, int y, int cx, int cy) const;
};

// The template's font, or the platform's sans-serif at the same size where it is missing.
QFont TemplateFont(const resources::DialogTemplate& dialogTemplate);

DialogUnits MeasureDialogUnits(const QFont& font);

// Ends the program: a control the code asks for is not in the template, or not of that type.
[[noreturn]] void MissingControl(int id, const char* type);

// The controls made for a template.
struct Controls {
    std::map<int, QWidget*> byId;   // controls without an id are not listed
    std::vector<QWidget*> statics;  // labels, frames and pictures, in template order

    // The control of that id as the type it was made as. Code and template disagree when it is
    // missing or of another type: that ends the program at once, never a cast gone wrong later.
    template <typename T = QWidget>
    T* Control(int id) const {
        const auto found = byId.find(id);
        T* control = found == byId.end() ? nullptr : qobject_cast<T*>(found->second);
        if (!control) {
            MissingControl(id, T::staticMetaObject.className());
        }
        return control;
    }
};

// Gives the dialog the template's caption, font, client size and controls.
Controls BuildDialog(QDialog& dialog, const resources::DialogTemplate& dialogTemplate);

// Each dialog's controls by name, built from its template. The forms are the one place that
// knows the templates and their identifiers: the dialogs speak of their controls by these names.
struct MainForm {
    Controls controls;
    QFrame* previewArea = nullptr;  // hidden: it only marks where the preview is drawn
    QPushButton* open = nullptr;
    QPushButton* split = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* preview = nullptr;
    QLabel* logo = nullptr;
};
MainForm BuildMainForm(QDialog& dialog);

struct DimensionsForm {
    Controls controls;
    QLabel* widthLabel = nullptr;
    QLineEdit* width = nullptr;
    QLabel* heightLabel = nullptr;
    QLineEdit* height = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
DimensionsForm BuildDimensionsForm(QDialog& dialog);

struct AboutForm {
    Controls controls;
    QLabel* logo = nullptr;
    QPushButton* ok = nullptr;
};
AboutForm BuildAboutForm(QDialog& dialog);

}  // namespace qtesk::shell
