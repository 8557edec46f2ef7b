#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "shell/dialogbuilder.h"

namespace qtesk::shell {

// Every width x height that fits a file of the length, the most square first, at most ten and
// then "…", and the length itself.
QString SizesToolTip(std::int64_t length);

// The prompt for an image's width and height. The texts go into the boxes when it runs and come
// back only when OK ends it.
class DimensionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit DimensionsDialog(QWidget* parent = nullptr);

    // Offers the texts in the boxes; on OK they become what the user typed. False for Cancel.
    bool Ask(std::string& width, std::string& height);

    // The file's length, for the sizes that fit it.
    void SetFileLength(std::int64_t length);

    int exec() override;
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class DimensionsDialogTestAccess;  // the tests type into the boxes

    QLineEdit* WidthBox() const { return form.width; }
    QLineEdit* HeightBox() const { return form.height; }

    std::string widthText;
    std::string heightText;
    DimensionsForm form;
};

}  // namespace qtesk::shell
