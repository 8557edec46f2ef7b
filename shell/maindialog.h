#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QIcon>
#include <QMargins>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/loadedimage.h"
#include "image/tilesplitter.h"
#include "preview/geometry.h"
#include "shell/dimensionsdialog.h"
#include "shell/previewview.h"
#include "shell/shellui.h"
#include "shell/windowjoin.h"

class QAction;
class QContextMenuEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class QMoveEvent;
class QProgressBar;
class QPushButton;
class QResizeEvent;
class QShowEvent;

namespace qtesk::shell {

class BarProgress;
class Logo;
class PushToggle;
class ToldText;
struct DialogUnits;

// The program's one window: the image, the three buttons, the progress bar, the logo and the
// preview below them. A file dropped onto it opens as Open would open it.
class MainDialog : public QDialog {
    Q_OBJECT

public:
    // Without a ui of its own the dialog asks the user through the real dialogs.
    explicit MainDialog(ShellUi* ui = nullptr);
    ~MainDialog() override;

    // The first showing initialises the dialog before it is on the screen: a start-up image is
    // opened, and its prompt answered, first.
    void setVisible(bool visible) override;
    // Closing while a split runs stops it before its next tile; the window closes once it has.
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend void GiveStartupPath(MainDialog& dialog, const std::vector<std::string>& arguments);
    friend class MainDialogTestAccess;  // the tests' view of the handlers and the state

    void CreateControls(const DialogUnits& units);
    void DescribeControls();
    void CreateActions();
    // What can be done now: the one place that enables and disables the commands.
    void UpdateActions();

    void InitDialog();
    void LoadImageFile(const std::string& path);
    void LoadPngImage(const std::string& path);
    // The image just opened is the one shown and split.
    void TakeOpened(const std::string& path);
    void OnOpen();
    void OpenChosen(const ChosenFile& chosen);
    void OnSplit();
    void SplitOnWorker(const ChosenFile& chosen);
    void OnSplitEnded();
    void SetSplitting(bool on);
    std::optional<std::string> TakeDrop(QDropEvent& drag) const;
    image::Result<image::Written> SplitIntoPng(const std::string& basePath,
                                               image::SplitProgress& progress);
    void OnPreview();
    void ResizeForPreview();
    void ResizeOnceFramed();
    QMargins FrameMargins() const;
    void LayOutPreview();
    void OnAbout();
    void OnJoin();
    // The size of tiles that no manifest tells, from the user; false when none is given.
    bool AskJoinSize(JoinSource& source);
    void OnLeftButtonUp(preview::Point point);
    void ShowWindowMenu(const QPoint& at);

    // All state comes before the children: Qt sends the dialog events while they are built.
    image::LoadedImage image;
    bool hasStartupPath = false;
    std::string startupPath;
    std::string openFolder;      // of the image last opened or chosen
    std::string imageFolder;     // of the image loaded
    std::string imagePath;       // of the image loaded
    bool imageAccepted = false;  // an open has succeeded
    bool previewOn = false;
    QIcon appIcon;
    std::unique_ptr<ShellUi> ownUi;
    ShellUi* ui = nullptr;
    QMenu* windowMenu = nullptr;
    bool initialised = false;
    QMargins sizedWithFrame;  // the frame the window was last sized for
    // The split on its worker, and what it was asked to write; the window's close waits for it.
    std::unique_ptr<BarProgress> splitProgress;
    QFutureWatcher<image::Result<image::Written>> splitWatcher;
    ChosenFile splitChosen;
    bool splitting = false;
    std::optional<int> closeAfterSplit;
    QPointer<QWidget> focusBeforeSplit;
    DimensionsDialog dimensionsPrompt;
    QFrame* previewArea = nullptr;  // hidden: it only marks where the preview begins
    QPushButton* openButton = nullptr;
    QPushButton* splitButton = nullptr;
    QProgressBar* progressBar = nullptr;
    PushToggle* previewToggle = nullptr;
    Logo* logo = nullptr;
    PreviewView* previewView = nullptr;
    ToldText* told = nullptr;  // in the bar's place: what the last split wrote
    QAction* openAction = nullptr;
    QAction* splitAction = nullptr;
    QAction* previewAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* joinAction = nullptr;
};

}  // namespace qtesk::shell
