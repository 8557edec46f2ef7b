#pragma once

#include <QColor>
#include <QLabel>
#include <optional>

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

// A plain text whose words wrap, from the top of its place.
StaticText* NewText(const QString& text, Qt::Alignment alignment, QWidget* parent);

}  // namespace qtesk::shell
