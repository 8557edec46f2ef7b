#include "shell/maindialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "exchange/formatsplit.h"
#include "exchange/manifest.h"
#include "exchange/pngimage.h"
#include "image/dimensions.h"
#include "image/imageloader.h"
#include "image/rawfile.h"
#include "image/tilegrid.h"
#include "image/tilesplitter.h"
#include "preview/previewpainter.h"
#include "preview/windowsizing.h"
#include "shell/barprogress.h"
#include "shell/bytestring.h"
#include "shell/dialogunits.h"
#include "shell/logo.h"
#include "shell/pictures.h"
#include "shell/pushtoggle.h"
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

MainDialog::MainDialog(ShellUi* givenUi)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      appIcon(AppIcon()),
      ui(givenUi),
      dimensionsPrompt(this) {
    if (!ui) {
        ownUi = std::make_unique<QtShellUi>(*this, dimensionsPrompt);
        ui = ownUi.get();
    }
    setWindowTitle(tr("Quillmoss's Tesk"));
    // Qt 6.11 no longer names a window after its title for a screen reader.
    setAccessibleName(windowTitle());
    setFont(DialogFont());
    const DialogUnits units = MeasureDialogUnits(font());
    CreateControls(units);
    ChooseMainControlColours({previewArea, logo});
    auto* focusStyle = new FocusRingStyle;
    focusStyle->setParent(this);
    for (QPushButton* button :
         {openButton, splitButton, static_cast<QPushButton*>(previewToggle)}) {
        button->setStyle(focusStyle);
    }
    previewView = new PreviewView(image, previewOn, this);
    told = new ToldText(tr("What the split wrote"), this);
    // The bar's place and the free band below it, down to the preview.
    const QRect bar = progressBar->geometry();
    told->setGeometry(bar.x(), bar.y(), bar.width(),
                      std::max(bar.height(), previewArea->y() - bar.y()));
    DescribeControls();
    CreateActions();
    connect(&splitWatcher, &QFutureWatcherBase::finished, this, &MainDialog::OnSplitEnded);
    resize(units.ToPixels(0, 0, 184, 139).size());
    setAcceptDrops(true);
}

void MainDialog::CreateControls(const DialogUnits& units) {
    // In the order of the tab chain, which is also the order they are stacked in.
    previewArea = new QFrame(this);
    previewArea->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    previewArea->setGeometry(units.ToPixels(7, 67, 170, 65));
    previewArea->hide();

    openButton = new QPushButton(tr("&Open..."), this);
    openButton->setDefault(true);
    openButton->setGeometry(units.ToPixels(7, 23, 50, 14));

    splitButton = new QPushButton(tr("&Tesk"), this);
    splitButton->setGeometry(units.ToPixels(7, 7, 50, 14));

    progressBar = new QProgressBar(this);
    progressBar->setTextVisible(false);
    progressBar->setGeometry(units.ToPixels(7, 54, 170, 7));

    previewToggle = new PushToggle(tr("&Preview"), this);
    previewToggle->setGeometry(units.ToPixels(7, 40, 170, 14));

    logo = new Logo(this);
    logo->move(units.ToPixels(60, 7, 117, 31).topLeft());
}

void MainDialog::DescribeControls() {
    setAccessibleDescription(tr("Cuts an 8-bit raw image into tiles of 64 × 64 pixels"));
    openButton->setAccessibleDescription(
        tr("Chooses a raw image and asks for its width and height"));
    splitButton->setAccessibleDescription(
        tr("Writes the image's tiles as files of their own, after asking for their base name"));
    previewToggle->setAccessibleDescription(
        tr("Shows the image at its own size under the grid of its tiles"));
    previewArea->setAccessibleName(tr("Preview area"));
    previewArea->setAccessibleDescription(tr("Where the preview begins; never shown"));
    progressBar->setAccessibleName(tr("Progress"));
    progressBar->setAccessibleDescription(tr("How many of the tiles are written"));
    told->setAccessibleDescription(tr("What the last split wrote"));
    logo->setAccessibleName(tr("QTesk"));
    logo->setAccessibleDescription(tr("The program's logo: a click on it opens the About box"));
}

void MainDialog::CreateActions() {
    // Each button triggers its action and is enabled as the action is; the actions add the
    // keys that reach them from anywhere in the window.
    const auto bind = [this](QAction* action, QPushButton* button) {
        addAction(action);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    };
    openAction = new QAction(tr("&Open..."), this);
    openAction->setShortcut(QKeySequence::Open);
    bind(openAction, openButton);
    connect(openAction, &QAction::triggered, this, &MainDialog::OnOpen);

    splitAction = new QAction(tr("&Tesk"), this);
    bind(splitAction, splitButton);
    connect(splitAction, &QAction::triggered, this, &MainDialog::OnSplit);

    // The toggle holds the preview's state: its click is the handler's, the action clicks it.
    previewAction = new QAction(tr("&Preview"), this);
    addAction(previewAction);
    connect(previewAction, &QAction::triggered, previewToggle, &QPushButton::click);
    connect(previewAction, &QAction::enabledChanged, previewToggle, &QWidget::setEnabled);
    connect(previewToggle, &QPushButton::clicked, this, &MainDialog::OnPreview);

    aboutAction = new QAction(tr("&About QTesk..."), this);
    aboutAction->setShortcut(Qt::Key_F1);
    addAction(aboutAction);
    connect(aboutAction, &QAction::triggered, this, &MainDialog::OnAbout);
    connect(logo, &Logo::Clicked, aboutAction, &QAction::trigger);

    joinAction = new QAction(tr("&Join tiles..."), this);
    addAction(joinAction);
    connect(joinAction, &QAction::triggered, this, &MainDialog::OnJoin);
}

void MainDialog::UpdateActions() {
    // Tesk and Preview wait for an image; once one is open, nothing takes them away but a split,
    // which nothing may change the image under.
    openAction->setEnabled(!splitting);
    splitAction->setEnabled(imageAccepted && !splitting);
    previewAction->setEnabled(imageAccepted && !splitting);
    joinAction->setEnabled(!splitting);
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
    previewToggle->setChecked(previewOn);

    // The window manager owns the window menu, so the About item lives in the dialog's own.
    windowMenu = new QMenu(this);
    windowMenu->addAction(joinAction);
    windowMenu->addSeparator();
    windowMenu->addAction(aboutAction);

    setWindowIcon(appIcon);

    UpdateActions();
    progressBar->hide();

    if (hasStartupPath) {
        LoadImageFile(startupPath);
        previewOn = true;
        previewToggle->setChecked(true);
    }
    OnPreview();
}

void MainDialog::LoadImageFile(const std::string& path) {
    // On the bytes: Qt would name another file for a path that is not UTF-8.
    openFolder = FolderOf(path);
    if (exchange::IsPngName(path)) {
        LoadPngImage(path);
        return;
    }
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
    TakeOpened(path);
}

void MainDialog::LoadPngImage(const std::string& path) {
    // An indexed or grey PNG knows its size and palette: nothing to ask.
    image::Result<image::LoadedImage> read = exchange::OpenPngImage(path);
    image::Result<image::Dimensions> size =
        read.Ok() ? image::CheckJoinDimensions(read.Value().width, read.Value().height)
                  : image::Result<image::Dimensions>(read.Failure());
    if (!size.Ok()) {
        ui->ShowMessage(Messages::Of(size.Failure()));
        return;
    }
    std::string keptName = std::move(image.fileName);
    image = std::move(read).Value();
    image.fileName = std::move(keptName);
    TakeOpened(path);
}

void MainDialog::TakeOpened(const std::string& path) {
    imagePath = path;
    imageFolder = openFolder;
    previewView->Rewind();
    imageAccepted = true;
    UpdateActions();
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
    splitProgress = std::make_unique<BarProgress>(*progressBar);
    // Nothing changes the image while the split reads it: what could is disabled until it ends.
    splitWatcher.setFuture(QtConcurrent::run([this, chosen, &progress = *splitProgress] {
        // Links at the names get files of their own, so that no other file changes with a tile.
        return chosen.pngTiles
                   ? SplitIntoPng(chosen.path, progress)
                   : image::SplitIntoTiles(std::as_const(image), chosen.path, progress,
                                           image::SplitRules{image::TileWriting::OwnFile});
    }));
}

void MainDialog::OnSplitEnded() {
    if (!splitting) {
        return;  // ended already, when the application left the loop that waited for it
    }
    const image::Result<image::Written> result = splitWatcher.result();
    SetSplitting(false);
    // A manifest that named tiles now written over went before the first of them.
    if (result.HasValue()) {
        for (const std::string& removed : result.Value().removed) {
            ui->ShowMessage(
                Messages::Of(image::Refused(image::Why::StaleManifestRemoved, removed)));
        }
    }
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
    UpdateActions();
    // Back where it was, also when the closing save dialog gave it to the preview meanwhile.
    if (!on && focusBeforeSplit) {
        focusBeforeSplit->setFocus();
    }
}

image::Result<image::Written> MainDialog::SplitIntoPng(const std::string& basePath,
                                                       image::SplitProgress& progress) {
    // PNG tiles go with a manifest beside them that says how to put them back together, written
    // last, once it is true of every tile.
    const std::string stem = image::TileStem(basePath);
    const std::string manifestPath = stem + ".json";
    exchange::Manifest manifest;
    manifest.image = imagePath.substr(imagePath.find_last_of('/') + 1);
    manifest.width = image.width;
    manifest.height = image.height;
    manifest.format = exchange::TileFormat::Png;
    if (image.hasPalette) {
        manifest.palette.assign(image.palette.begin(),
                                image.palette.begin() + image::PALETTE_BYTES);
    }
    image::SplitRules rules{image::TileWriting::OwnFile};
    rules.alsoWritten.push_back({manifestPath, image::FileRole::Manifest, image::Writing::Own});
    // Those that name some of these tiles would no longer be true of them.
    const std::vector<std::string> names =
        exchange::FormatFileNames(image::TileGrid(image), stem, exchange::TileFormat::Png, false);
    for (std::string& stale : exchange::ManifestsNaming(image::FolderPath(stem), names)) {
        rules.alsoWritten.push_back(
            {std::move(stale), image::FileRole::Removed, image::Writing::Own});
    }
    exchange::ManifestTiles tiles(manifest);
    image::Result<image::Written> result = exchange::SplitIntoFormat(
        image, basePath, progress, rules, {exchange::TileFormat::Png, &tiles});
    if (!result.Ok()) {
        return result;
    }
    tiles.Finish();
    manifest.imagePath = exchange::ImagePathFrom(manifestPath, imagePath);
    const image::Result<std::string> text = exchange::WriteManifest(manifest);
    if (!text.Ok()) {
        return text.Failure();
    }
    const std::string& json = text.Value();
    if (image::Result<> put = image::ReplaceWhole(
            manifestPath,
            std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), false);
        !put.Ok()) {
        return put.Failure();
    }
    return result;
}

void MainDialog::OnPreview() {
    told->Clear();
    previewOn = previewToggle->isChecked();
    ResizeForPreview();
}

void MainDialog::ResizeForPreview() {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const preview::Rect window{frame.left() - client.left(), frame.top() - client.top(),
                               frame.left() + frame.width() - client.left(),
                               frame.top() + frame.height() - client.top()};
    const preview::Rect area = ToRect(previewArea->geometry());
    const preview::WindowSize size =
        preview::SizeForPreview(window, area, previewOn, image.width, image.height);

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
    LayOutPreview();
    raise();
    update();
}

void MainDialog::LayOutPreview() {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const preview::Rect area = ToRect(previewArea->geometry());
    const preview::Rect extent =
        preview::PreviewExtent(image, previewOn, preview::Point{area.left, area.top});
    // The margin right and below is kept to the outer edge, the frame within it, as the window
    // was sized; what the window could not be given scrolls.
    const int frameRight = frame.right() - client.right();
    const int frameBottom = frame.bottom() - client.bottom();
    const preview::Rect room{area.left, area.top, width() + frameRight - area.left,
                             height() + frameBottom - area.left};
    previewView->Place(preview::PlacePreview(extent, room, preview::Rect{0, 0, width(), height()},
                                             previewView->BarExtent()));
}

void MainDialog::OnAbout() {
    ui->RunAboutBox();
}

void MainDialog::OnJoin() {
    told->Clear();
    ui->SetDialogFolders(openFolder, imageFolder);
    const std::optional<ChosenFile> chosen = ui->AskJoinSource();
    if (!chosen) {
        return;
    }
    image::Result<JoinSource> found = FindJoinSource(chosen->path);
    if (!found.Ok()) {
        ui->ShowMessage(Messages::Of(found.Failure()));
        return;
    }
    JoinSource& source = found.Value();
    if (!source.fromManifest && !AskJoinSize(source)) {
        return;
    }
    const bool png = source.join.request.format == exchange::TileFormat::Png;
    const std::optional<ChosenFile> target = ui->AskJoinedPath(
        source.stem.substr(source.stem.find_last_of('/') + 1) + (png ? ".png" : ".raw"));
    if (!target) {
        return;
    }
    const JoinOutcome outcome = RunJoin(source, target->path);
    if (outcome.result.HasValue()) {
        for (const image::Refusal& warning : outcome.result.Value().warnings) {
            ui->ShowMessage(Messages::Of(warning));
        }
    }
    if (!outcome.result.Ok()) {
        ui->ShowMessage(Messages::Of(outcome.result.Failure()));
        return;
    }
    const image::Joined& joined = outcome.result.Value();
    const JoinedText written{
        target->path,     source.join.request.width, source.join.request.height,
        joined.tilesRead, joined.palettePath,        joined.paletteInside,
        outcome.changed};
    if (ui->OfferToOpen(Messages::Joined(written))) {
        OpenChosen(*target);
    }
}

bool MainDialog::AskJoinSize(JoinSource& source) {
    // The prompt lists the sizes that so many tiles fill.
    dimensionsPrompt.SetFileLength(source.tilesFound * image::TILE_BYTES);
    std::string widthText = std::to_string(source.tilesFound * image::TILE_SIZE);
    std::string heightText = std::to_string(image::TILE_SIZE);
    if (!ui->RunDimensionsPrompt(widthText, heightText)) {
        return false;
    }
    const image::Result<image::Dimensions> size =
        image::CheckJoinDimensions(image::ReadDecimal(widthText), image::ReadDecimal(heightText));
    if (!size.Ok()) {
        ui->ShowMessage(Messages::Of(size.Failure()));
        return false;
    }
    SizeJoinSource(source, size.Value().width, size.Value().height);
    return true;
}

void MainDialog::OnLeftButtonUp(preview::Point point) {
    if (preview::PointInRect(ToRect(logo->geometry()), point)) {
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

void MainDialog::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The skin covers all of the window; the preview paints itself on top of it.
    PaintSkin(painter, size());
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
    // The window manager may give another size than asked, and the user may drag the frame.
    LayOutPreview();
}

}  // namespace qtesk::shell
