#pragma once

#include <QPalette>
#include <QPushButton>

namespace qtesk::shell {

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

}  // namespace qtesk::shell
