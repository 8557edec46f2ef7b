#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace qtesk::shell {

// Every width x height that fits a file of the length, the most square first, at most ten and
// then "…", and the length itself.
QString SizesToolTip(std::int64_t length);

// What the prompt's two boxes hold.
struct DimensionsTexts {
    std::string width;
    std::string height;
};

// The prompt for an image's width and height. The texts go into the boxes when it runs and come
// back only when OK ends it.
class DimensionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit DimensionsDialog(QWidget* parent = nullptr);

    // Offers the texts in the boxes; what the user typed on OK, none for Cancel.
    std::optional<DimensionsTexts> Ask(const DimensionsTexts& offered);

    // The file's length, for the sizes that fit it.
    void SetFileLength(std::int64_t length);

    int exec() override;
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class DimensionsDialogTestAccess;  // the tests type into the boxes

    QLineEdit* WidthBox() const { return widthBox; }
    QLineEdit* HeightBox() const { return heightBox; }

    DimensionsTexts texts;
    QLineEdit* widthBox = nullptr;
    QLineEdit* heightBox = nullptr;
};

}  // namespace qtesk::shell
