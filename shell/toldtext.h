#pragma once

#include <QLabel>
#include <QString>

namespace qtesk::shell {

// A line that tells what a command did, in place of what showed while it ran: drawn on the
// labels' flat grey, cut short in its middle where it is too long for its place, and told whole
// to screen readers, which read it out as it appears.
class ToldText : public QLabel {
    Q_OBJECT

public:
    // Named so, for screen readers, while it tells nothing.
    ToldText(QString idleName, QWidget* parent);

    // Shows the text until Clear().
    void Tell(const QString& text);
    void Clear();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString idle;
    QString told;
};

}  // namespace qtesk::shell
