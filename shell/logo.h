#pragma once

#include <QLabel>

class QMouseEvent;

namespace qtesk::shell {

// The program's logo at its picture's own size. A left-button release on it is a click, wherever
// the press was.
class Logo : public QLabel {
    Q_OBJECT

public:
    explicit Logo(QWidget* parent);

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace qtesk::shell
