#include "shell/maindialog.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "image/imageloader.h"
#include "image/tilesplitter.h"
#include "preview/previewpainter.h"
#include "preview/windowsizing.h"
#include "shell/barprogress.h"
#include "shell/bitmaps.h"
#include "shell/bytestring.h"
#include "shell/previewpicture.h"
#include "shell/qtshellui.h"
#include "shell/skin.h"
#include "shell/toldtext.h"

namespace qtesk::shell {

namespace {

// The local file an address names: a file: address with no host, or with this machine's own
// name for itself, as file managers write them. None for any other. The path's bytes are those
// of the address: a name that is not UTF-8 stays percent-encoded in it, where toLocalFile() would
// name another file.
std::optional<std::string> LocalFileOf(const QUrl& url) {
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    if (!url.host().isEmpty() &&
        url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

// The one file a drag carries, which the window takes; none, and the drag is refused, for several
// files or for anything that is not a local file. The file is only read: it is taken as a copy,
// so the source never deletes it as moved.
std::optional<std::string> TakeDraggedFile(QDropEvent& drag) {
    const QList<QUrl> urls = drag.mimeData() ? drag.mimeData()->urls() : QList<QUrl>{};
    const std::optional<std::string> file =
        urls.size() == 1 ? LocalFileOf(urls.constFirst()) : std::nullopt;
    if (!file || !(drag.possibleActions() & Qt::CopyAction)) {
        drag.ignore();
        return std::nullopt;
    }
    drag.setDropAction(Qt::CopyAction);
    drag.accept();
    return file;
}

preview::Rect ToRect(const QRect& rect) {
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

}  // namespace

preview::Point IconPosition(std::int32_t clientWidth, std::int32_t clientHeight,
                            std::int32_t iconWidth, std::int32_t iconHeight) {
    return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}

MainDialog::MainDialog(ShellUi* givenUi)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      appIcon(LoadAppIcon()),
      ui(givenUi),
      dimensionsPrompt(this),
      form(BuildMainForm(*this)) {
    if (!ui) {
        ownUi = std::make_unique<QtShellUi>(*this, dimensionsPrompt);
        ui = ownUi.get();
    }
    ChooseMainControlColours(form.controls);
    auto* focusStyle = new FocusRingStyle;
    focusStyle->setParent(this);
    for (QPushButton* button : {form.open, form.split, form.preview}) {
        button->setStyle(focusStyle);
    }
    previewView = new PreviewView(image, this);
    told = new ToldText(tr("What the split wrote"), this);
    // The bar's place and the free band below it, down to the preview.
    const QRect bar = form.progress->geometry();
    told->setGeometry(bar.x(), bar.y(), bar.width(),
                      std::max(bar.height(), form.previewArea->y() - bar.y()));

    setAccessibleDescription(tr("Cuts an 8-bit raw image into tiles of 64 × 64 pixels"));
    form.open->setAccessibleDescription(
        tr("Chooses a raw image and asks for its width and height"));
    form.split->setAccessibleDescription(
        tr("Writes the image's tiles as files of their own, after asking for their base name"));
    form.preview->setAccessibleDescription(
        tr("Shows the image at its own size under the grid of its tiles"));
    form.previewArea->setAccessibleName(tr("Preview area"));
    form.previewArea->setAccessibleDescription(tr("Where the preview begins; never shown"));
    form.progress->setAccessibleName(tr("Progress"));
    form.progress->setAccessibleDescription(tr("How many of the tiles are written"));
    told->setAccessibleDescription(tr("What the last split wrote"));
    form.logo->setAccessibleName(tr("QTesk"));
    form.logo->setAccessibleDescription(
        tr("The program's logo: a click on it opens the About box"));

    connect(form.preview, &QPushButton::clicked, this, &MainDialog::OnPreview);
    connect(form.open, &QPushButton::clicked, this, &MainDialog::OnOpen);
    connect(form.split, &QPushButton::clicked, this, &MainDialog::OnSplit);
    connect(&splitWatcher, &QFutureWatcherBase::finished, this, &MainDialog::OnSplitEnded);
    setAcceptDrops(true);
}

MainDialog::~MainDialog() {
    // The worker reads the image, which goes with the dialog.
    if (splitting) {
        splitProgress->AskToStop();
        splitWatcher.waitForFinished();
    }
}

void MainDialog::done(int result) {
    if (splitting) {
        closeAfterSplit = result;
        splitProgress->AskToStop();
        return;
    }
    QDialog::done(result);
}

void MainDialog::setVisible(bool visible) {
    if (visible && !initialised) {
        InitDialog();
    }
    QDialog::setVisible(visible);
}

void MainDialog::InitDialog() {
    initialised = true;
    form.preview->setChecked(previewOn);

    // The window manager owns the window menu, so the About item lives in the dialog's own.
    windowMenu = new QMenu(this);
    windowMenu->addSeparator();
    connect(windowMenu->addAction(tr("&About QTesk...")), &QAction::triggered, this,
            &MainDialog::OnAbout);

    setWindowIcon(appIcon);

    form.preview->setEnabled(false);
    form.split->setEnabled(false);
    form.progress->hide();

    if (hasStartupPath) {
        LoadImageFile(startupPath);
        previewOn = true;
        form.preview->setChecked(true);
    }
    OnPreview();
}

void MainDialog::LoadImageFile(const std::string& path) {
    // On the bytes: Qt would name another file for a path that is not UTF-8.
    openFolder = FolderOf(path);
    const image::Result<std::int64_t> length = image::MeasureFile(path);
    dimensionsPrompt.SetFileLength(length.Ok() ? length.Value() : 0);
    const image::Result<image::OpenOutcome> opened = image::LoadImageFile(image, path, *ui);
    if (!opened.Ok()) {
        ui->ShowMessage(Messages::Of(opened.Failure()));
        return;
    }
    if (opened.Value() != image::OpenOutcome::Accepted) {
        return;
    }
    imageFolder = openFolder;
    form.preview->setEnabled(true);
    form.split->setEnabled(true);
    OnPreview();
}

void MainDialog::OnOpen() {
    told->Clear();
    ui->SetDialogFolders(openFolder, imageFolder);
    const std::optional<ChosenFile> chosen = ui->AskOpenPath();
    if (!chosen) {
        return;
    }
    OpenChosen(*chosen);
}

void MainDialog::OpenChosen(const ChosenFile& chosen) {
    LoadImageFile(chosen.path);
    image.fileName = chosen.name;
}

void MainDialog::OnSplit() {
    told->Clear();
    ui->ShowMessage(Messages::SplitNotice());
    ui->SetDialogFolders(openFolder, imageFolder);
    const std::optional<ChosenFile> chosen = ui->AskSavePath(image.fileName);
    if (!chosen) {
        return;
    }
    SplitOnWorker(*chosen);
    // The window goes on meanwhile: it repaints, and closing it stops the split. The handler
    // returns once the split has ended, as a click on Tesk always has.
    QEventLoop waiting;
    connect(&splitWatcher, &QFutureWatcherBase::finished, &waiting, &QEventLoop::quit);
    waiting.exec();
    if (splitting) {
        // The application is ending every loop: the split stops before its next tile.
        splitProgress->AskToStop();
        splitWatcher.waitForFinished();
        OnSplitEnded();
    }
}

void MainDialog::SplitOnWorker(const ChosenFile& chosen) {
    SetSplitting(true);
    splitChosen = chosen;
    splitProgress = std::make_unique<BarProgress>(*form.progress);
    // Nothing changes the image while the split reads it: what could is disabled until it ends.
    splitWatcher.setFuture(QtConcurrent::run(
        [&source = std::as_const(image), path = chosen.path, &progress = *splitProgress] {
            // Links at the names get files of their own, so that no other file changes with a
            // tile.
            return image::SplitIntoTiles(source, path, progress,
                                         image::SplitRules{image::TileWriting::OwnFile});
        }));
}

void MainDialog::OnSplitEnded() {
    if (!splitting) {
        return;  // ended already, when the application left the loop that waited for it
    }
    const image::Result<image::Written> result = splitWatcher.result();
    SetSplitting(false);
    // The name offered next time stays the one of the last split that ran to its end.
    if (!result.Ok()) {
        ui->ShowMessage(Messages::Of(result.Failure()));
    } else if (result.Value().stopped) {
        ui->ShowMessage(Messages::SplitStopped(result.Value(), image::TileGrid(image).Count()));
    } else {
        image.fileName = splitChosen.name;
        told->Tell(Messages::SplitWritten(result.Value()));
    }
    if (const std::optional<int> closing = std::exchange(closeAfterSplit, std::nullopt)) {
        QDialog::done(*closing);
    }
}

void MainDialog::SetSplitting(bool on) {
    splitting = on;
    if (on && focusWidget()) {
        // Let go at once rather than passed along the buttons as each is disabled, which a
        // screen reader would tell.
        focusBeforeSplit = focusWidget();
        focusBeforeSplit->clearFocus();
    }
    // Only an image that is loaded is split, so all three are enabled again after it.
    form.open->setEnabled(!on);
    form.split->setEnabled(!on);
    form.preview->setEnabled(!on);
    if (!on && focusBeforeSplit && !focusWidget()) {
        focusBeforeSplit->setFocus();
    }
}

void MainDialog::OnPreview() {
    told->Clear();
    previewOn = form.preview->isChecked();
    ResizeForPreview();
}

void MainDialog::ResizeForPreview() {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const preview::Rect window{frame.left() - client.left(), frame.top() - client.top(),
                               frame.left() + frame.width() - client.left(),
                               frame.top() + frame.height() - client.top()};
    const preview::Rect previewArea = ToRect(form.previewArea->geometry());
    const preview::WindowSize size =
        preview::SizeForPreview(window, previewArea, previewOn, image.width, image.height);

    // Qt sizes the client area and the window manager adds the frame around it. A window that
    // leaves the screen's free area is pushed back into it, its corner moved: the outer size is
    // held to what fits between the corner and the free area's right and bottom edges.
    const std::int64_t frameWidth = frame.width() - client.width();
    const std::int64_t frameHeight = frame.height() - client.height();
    std::int64_t roomRight = QWIDGETSIZE_MAX;
    std::int64_t roomBelow = QWIDGETSIZE_MAX;
    if (const QScreen* on = screen()) {
        const QRect free = on->availableGeometry();
        roomRight = std::int64_t{free.left()} + free.width() - frame.left();
        roomBelow = std::int64_t{free.top()} + free.height() - frame.top();
    }
    const auto clientSide = [](std::int64_t outer, std::int64_t room, std::int64_t frameSide) {
        return static_cast<int>(
            std::clamp<std::int64_t>(std::min(outer, room) - frameSide, 0, QWIDGETSIZE_MAX));
    };
    sizedWithFrame = FrameMargins();
    resize(clientSide(size.outerWidth, roomRight, frameWidth),
           clientSide(size.outerHeight, roomBelow, frameHeight));
    const preview::Rect extent =
        preview::PreviewExtent(image, previewOn, preview::Point{previewArea.left, previewArea.top});
    previewView->Place(QRect(extent.left, extent.top, extent.Width(), extent.Height()));
    raise();
    update();
}

void MainDialog::OnAbout() {
    ui->RunAboutBox();
}

void MainDialog::OnLeftButtonUp(preview::Point point) {
    if (preview::PointInRect(ToRect(form.logo->geometry()), point)) {
        OnAbout();
    }
}

QMargins MainDialog::FrameMargins() const {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

void MainDialog::ResizeOnceFramed() {
    // The window manager tells its frame some time after the window shows, with no event of its
    // own, and Qt may first guess the right and bottom edges from a frame not yet fitted: the
    // window is sized again whenever the frame it was sized for turns out to be another. Its
    // first activation is often the first event that follows.
    if (isVisible() && !isMaximized() && !isFullScreen() && FrameMargins() != sizedWithFrame) {
        ResizeForPreview();
    }
}

void MainDialog::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (isMinimized()) {
        const int side = style()->pixelMetric(QStyle::PM_LargeIconSize);
        const preview::Point at = IconPosition(width(), height(), side, side);
        appIcon.paint(&painter, at.x, at.y, side, side);
        return;
    }
    // The skin covers all of the window, so the preview goes on top of it.
    PaintSkin(painter, size());
    PaintPreview(painter, event->region());
}

void MainDialog::ShowWindowMenu(const QPoint& at) {
    if (windowMenu) {
        windowMenu->exec(at);
    }
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
    ShowWindowMenu(event->globalPos());
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
    // The Menu key comes as a context-menu event; Shift+F10, its other key, does not.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QWidget* focused = focusWidget() ? focusWidget() : this;
        ShowWindowMenu(focused->mapToGlobal(focused->rect().center()));
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        OnLeftButtonUp(preview::Point{at.x(), at.y()});
    }
    QDialog::mouseReleaseEvent(event);
}

std::optional<std::string> MainDialog::TakeDrop(QDropEvent& drag) const {
    if (splitting) {
        drag.ignore();
        return std::nullopt;
    }
    return TakeDraggedFile(drag);
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
    TakeDrop(*event);
}

void MainDialog::dragMoveEvent(QDragMoveEvent* event) {
    TakeDrop(*event);
}

void MainDialog::dropEvent(QDropEvent* event) {
    const std::optional<std::string> file = TakeDrop(*event);
    if (!file) {
        return;
    }
    told->Clear();
    const ChosenFile chosen{*file, file->substr(file->rfind('/') + 1)};
    // The open runs once the drop has returned: a prompt inside it would hold the file manager's
    // drag open until the user answered.
    QMetaObject::invokeMethod(
        this, [this, chosen] { OpenChosen(chosen); }, Qt::QueuedConnection);
}

void MainDialog::changeEvent(QEvent* event) {
    // A minimised window paints its icon alone, a restored one its whole face.
    if (event->type() == QEvent::WindowStateChange) {
        update();
    }
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        ResizeOnceFramed();
    }
}

void MainDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ResizeOnceFramed();
}

void MainDialog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    ResizeOnceFramed();
}

void MainDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ResizeOnceFramed();
}

void MainDialog::PaintPreview(QPainter& painter, const QRegion& exposed) {
    const preview::Rect area = ToRect(form.previewArea->geometry());
    const preview::Point anchor{area.left, area.top};
    const preview::Rect extent = preview::PreviewExtent(image, previewOn, anchor);
    if (extent.IsEmpty()) {
        return;
    }
    // Only what is exposed is composed, and nothing of it is kept for the next paint.
    for (const QRect& part : exposed) {
        const preview::Rect block = preview::Intersect(ToRect(part), extent);
        if (!block.IsEmpty()) {
            painter.drawImage(QPoint(block.left, block.top),
                              ComposePreviewImage(image, anchor, block));
        }
    }
}

}  // namespace qtesk::shell
