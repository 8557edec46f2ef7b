#pragma once

#include <QImage>
#include <QObject>

class QWidget;

namespace qtesk::shell {

// While it lives, the bar counts as opaque and lays under its own drawing what the dialog paints
// beneath it, from one copy made when it began: a repaint of the bar no longer repaints the
// dialog. Only for as long as nothing else can change that part of the dialog.
class BarBackdrop : public QObject {
public:
    explicit BarBackdrop(QWidget& bar);
    ~BarBackdrop() override;
    BarBackdrop(const BarBackdrop&) = delete;
    BarBackdrop& operator=(const BarBackdrop&) = delete;
    BarBackdrop(BarBackdrop&&) = delete;
    BarBackdrop& operator=(BarBackdrop&&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& bar;
    QImage backdrop;
};

}  // namespace qtesk::shell
