#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/refusal.h"
#include "image/tilesplitter.h"

namespace qtesk::shell {

// A message box as the user sees it.
struct ShownMessage {
    QString text;
    bool stop = false;  // with the stop icon, for what ended a command

    bool operator==(const ShownMessage&) const = default;
};

// What a join from the window wrote, for the words that tell it.
struct JoinedText {
    std::string image;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t tiles = 0;
    std::string palette;  // the palette file written, or empty
    bool paletteInside = false;
    // The tiles changed since the split, where the manifest can tell.
    std::optional<std::vector<std::string>> changed;
};

// Every text the desktop program shows of what the core tells, in the user's language: one
// place for a translator to find them.
class Messages {
    Q_DECLARE_TR_FUNCTIONS(qtesk::shell::Messages)

public:
    static ShownMessage Of(const image::Refusal& refusal);
    static ShownMessage SplitNotice();
    // What a split that ran to its end wrote: "12 tiles in 24 files, map000.Raw to map011.Act".
    static QString SplitWritten(const image::Written& written);
    // How far a split of count tiles got before it was stopped.
    static ShownMessage SplitStopped(const image::Written& written, std::int64_t count);
    // The file dialogs' choices: "label (patterns)", as Qt's dialogs take them.
    static QStringList OpenFilters();
    static QStringList SaveFilters();
    // The save dialog's type that writes PNG tiles and their manifest in place of raw tiles.
    static QString PngTilesFilter();
    static ShownMessage Joined(const JoinedText& joined);
    // The buttons of the box that tells of a join.
    static QString OpenJoined();
    static QString CloseJoined();
    // The join's file dialogs: what it reads, and the image it writes.
    static QStringList JoinSourceFilters();
    static QStringList JoinedFilters();

private:
    // "24 files, map000.Raw to map011.Act"
    static QString FilesWritten(const image::Written& written);
    // An indexed or grey PNG opened as the image that could not be taken.
    static ShownMessage OfPngImage(const image::Refusal& refusal);
    // What a join of tiles or a manifest's tiles met.
    static ShownMessage OfJoin(const image::Refusal& refusal);
};

}  // namespace qtesk::shell
