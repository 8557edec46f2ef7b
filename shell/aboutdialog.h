#pragma once

#include <QDialog>

namespace qtesk::shell {

// The About box, made afresh each time it is asked for.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace qtesk::shell
