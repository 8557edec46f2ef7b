#pragma once

#include <QDialog>
#include <string>

#include "shell/dialogbuilder.h"

class QLineEdit;

namespace qtesk::shell {

// The prompt for an image's width and height. The texts go into the boxes when it runs and come
// back only when OK ends it.
class DimensionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit DimensionsDialog(QWidget* parent = nullptr);

    int exec() override;
    void accept() override;

    QLineEdit* WidthBox() const;
    QLineEdit* HeightBox() const;

    std::string widthText;
    std::string heightText;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Controls controls;
};

}  // namespace qtesk::shell
