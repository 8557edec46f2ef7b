#include "image/fileplan.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "image/rawfile.h"

namespace qtesk::image {

void FilePlan::Read(std::string path, FileRole role, FileIdentity identity, std::string image) {
    reads.push_back({std::move(path), role, identity, std::move(image)});
}

void FilePlan::ReadImage(const LoadedImage& image) {
    Read(image.fileName, FileRole::Image, image.source);
    if (image.paletteSource.known) {
        Read(image.paletteFile, FileRole::Palette, image.paletteSource);
    }
}

void FilePlan::Write(std::string path, FileRole role, Writing writing) {
    writes.push_back({std::move(path), role, writing});
}

namespace {

using Key = std::pair<std::uint64_t, std::uint64_t>;

Key KeyOf(const FileIdentity& identity) {
    return {identity.device, identity.inode};
}

// The folder part of a path with its slash ("/" for the root), empty for the working folder.
std::string_view FolderPart(std::string_view path) {
    return path.substr(0, path.find_last_of('/') + 1);  // npos + 1 == 0
}

Refusal WritesARead(const std::string& path, const PlannedRead& read) {
    Refusal refusal;
    refusal.path = path;
    switch (read.role) {
        case FileRole::Image:
            refusal.kind = Why::IsTheImage;
            break;
        case FileRole::Palette:
            refusal.kind = Why::IsThePalette;
            break;
        case FileRole::RunImage:
            refusal.kind = Why::IsARunImage;
            refusal.other = read.path;
            refusal.image = read.path;
            break;
        case FileRole::RunPalette:
            refusal.kind = Why::IsARunPalette;
            refusal.other = read.path;
            refusal.image = read.image;
            break;
        case FileRole::Tile:
        case FileRole::PaletteCopy:
            refusal.kind = Why::IsATile;
            break;
        case FileRole::Manifest:
        case FileRole::Given:
        case FileRole::Preview:
        case FileRole::Removed:
        case FileRole::Reference:
            refusal.kind = Why::IsAnInput;
            refusal.other = read.path;
            break;
    }
    return refusal;
}

// What the plan looks at: names one by one, or the folder that holds many of them listed once,
// so that a split of 65,536 tiles asks neither for as many names that are not there nor, in a
// re-split, for as many plain files whose listing says what they are.
class Looks {
public:
    explicit Looks(const FilePlan& plan) {
        // Names come in runs of one folder: a run is counted whole.
        std::unordered_map<std::string_view, std::size_t> perFolder;
        std::string_view last;
        std::size_t run = 0;
        const auto tally = [&](std::string_view path) {
            const std::string_view folder = FolderPart(path);
            if (run > 0 && folder != last) {
                perFolder[last] += run;
                run = 0;
            }
            last = folder;
            ++run;
        };
        for (const PlannedRead& read : plan.reads) {
            tally(read.path);
        }
        for (const PlannedWrite& write : plan.writes) {
            tally(write.path);
        }
        if (run > 0) {
            perFolder[last] += run;
        }
        for (const auto& [folder, count] : perFolder) {
            if (count < LISTED_FROM) {
                continue;
            }
            const std::string folderPath = folder.empty() ? "." : std::string(folder);
            const FileIdentity identity = image::FolderOf(folderPath);
            std::optional<std::vector<FolderEntry>> entries = EntriesInFolder(folderPath);
            if (!identity.known || !entries) {
                continue;
            }
            Listing& listing = listed[folder];
            listing.device = identity.device;
            listing.held = std::move(*entries);
            listing.entries.reserve(listing.held.size());
            for (const FolderEntry& entry : listing.held) {
                listing.entries.emplace(entry.name, &entry);
            }
        }
    }

    // The file a read names, links followed; unknown when it is no regular file.
    FileIdentity ReadAt(const std::string& path) const {
        if (const std::optional<FileStatus> said = Listed(path)) {
            return said->identity;
        }
        return RegularFileAt(path);
    }

    // What a name written is.
    FileStatus WriteAt(const std::string& path) const {
        if (const std::optional<FileStatus> said = Listed(path)) {
            return *said;
        }
        return StatusOf(path);
    }

private:
    struct Listing {
        std::uint64_t device = 0;
        std::vector<FolderEntry> held;
        std::unordered_map<std::string_view, const FolderEntry*> entries;
    };

    // What the listing says of a name: that it is not there, or a plain file, which is then not
    // looked at, and how many names it has stays unknown (0), which an own file's name needs only
    // to tell whether it keeps its file. None where the name must be looked at itself.
    std::optional<FileStatus> Listed(const std::string& path) const {
        if (path.ends_with('/')) {
            return std::nullopt;
        }
        const auto folder = listed.find(FolderPart(path));
        if (folder == listed.end()) {
            return std::nullopt;
        }
        const Listing& listing = folder->second;
        const auto entry =
            listing.entries.find(std::string_view(path).substr(path.find_last_of('/') + 1));
        if (entry == listing.entries.end()) {
            return FileStatus{};
        }
        if (entry->second->kind != FolderEntry::Kind::Regular) {
            return std::nullopt;
        }
        FileStatus status;
        status.exists = status.leadsTo = status.regular = true;
        status.identity = {listing.device, entry->second->inode, true};
        return status;
    }

    static constexpr std::size_t LISTED_FROM = 16;
    std::unordered_map<std::string_view, Listing> listed;
};

// The first write whose folder and name an earlier one has, and that earlier one. The folders
// are told apart by identity, an unknown one by its spelling, which writing into it would fail
// on anyway. Sorted indices rather than a table of the names: a split of 131,072 files keeps
// no more than two numbers for each.
std::optional<std::pair<std::size_t, std::size_t>> FirstSamePlace(const FilePlan& plan) {
    const std::vector<PlannedWrite>& writes = plan.writes;
    std::vector<Key> folderOf(writes.size());
    std::unordered_map<std::string_view, Key> folders;
    std::string_view lastFolder;
    Key lastKey;
    bool any = false;
    std::vector<std::uint32_t> order;
    order.reserve(writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string& path = writes[i].path;
        // A file removed is written by nothing, and may be the old file at a name written.
        if (writes[i].role == FileRole::Removed || path.empty() || path.ends_with('/')) {
            continue;
        }
        const std::string_view folderPath = FolderPart(path);
        if (!any || folderPath != lastFolder) {
            auto [folder, added] = folders.try_emplace(folderPath);
            if (added) {
                const FileIdentity identity = FolderOf(path);
                folder->second = identity.known ? KeyOf(identity) : Key{};
            }
            lastFolder = folderPath;
            lastKey = folder->second;
            any = true;
        }
        folderOf[i] = lastKey;
        order.push_back(static_cast<std::uint32_t>(i));
    }
    const auto name = [&](std::uint32_t i) {
        const std::string_view path = writes[i].path;
        return folderOf[i] != Key{} ? path.substr(FolderPart(path).size()) : path;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return folderOf[a] != folderOf[b] ? folderOf[a] < folderOf[b] : name(a) < name(b);
    });
    const auto samePlace = [&](std::uint32_t a, std::uint32_t b) {
        return folderOf[a] == folderOf[b] && name(a) == name(b);
    };
    std::optional<std::pair<std::size_t, std::size_t>> first;
    // Equal places sort by their index: a run's first is the one met before the others.
    std::size_t run = 0;
    for (std::size_t k = 1; k < order.size(); ++k) {
        if (!samePlace(order[k - 1], order[k])) {
            run = k;
        } else if (!first || order[k] < first->first) {
            first = std::pair<std::size_t, std::size_t>(order[k], order[run]);
        }
    }
    return first;
}

}  // namespace

Result<> CheckPlan(const FilePlan& plan) {
    const Looks looks(plan);
    std::map<Key, const PlannedRead*> read;
    for (const PlannedRead& input : plan.reads) {
        const FileIdentity identity =
            input.identity.known ? input.identity : looks.ReadAt(input.path);
        if (identity.known) {
            read.try_emplace(KeyOf(identity), &input);
        }
    }
    std::map<Key, const PlannedWrite*> written;
    const auto meets = [](const std::string& path, const PlannedWrite& other) {
        Refusal refusal = Refused(Why::OutputsMeet, path);
        refusal.other = other.path;
        return refusal;
    };
    const std::optional<std::pair<std::size_t, std::size_t>> sameName = FirstSamePlace(plan);
    for (std::size_t at = 0; at < plan.writes.size(); ++at) {
        const PlannedWrite& output = plan.writes[at];
        const std::string& path = output.path;
        if (path.empty() || path.ends_with('/')) {
            return Refused(Why::CannotWrite, path, std::make_error_code(std::errc::is_a_directory));
        }
        const FileStatus status = looks.WriteAt(path);
        // Nor is anything removed then.
        if (status.exists && plan.newOnly) {
            return Refused(output.role == FileRole::Removed ? Why::WouldRemove : Why::NameTaken,
                           path);
        }
        if (status.leadsTo) {
            if (const auto found = read.find(KeyOf(status.identity));
                found != read.end() && !(found->second->role == FileRole::Reference &&
                                         output.writing == Writing::Replaced)) {
                return WritesARead(path, *found->second);
            }
            if (status.folder) {
                return Refused(Why::CannotWrite, path,
                               std::make_error_code(std::errc::is_a_directory));
            }
            if (!status.regular) {
                return Refused(Why::CannotWrite, path, NotARegularFile());
            }
            // What is written there: an own file's name keeps its file only when it is its one
            // plain name.
            const bool writesIt =
                output.role != FileRole::Removed &&
                (output.writing != Writing::Own || (!status.isLink && status.links == 1));
            if (writesIt) {
                const auto [other, fresh] = written.try_emplace(KeyOf(status.identity), &output);
                if (!fresh) {
                    return meets(path, *other->second);
                }
            }
        }
        // A file removed is written by nothing, and may be the old file at a name written.
        if (output.role == FileRole::Removed) {
            continue;
        }
        if (sameName && sameName->first == at) {
            return meets(path, plan.writes[sameName->second]);
        }
    }
    return Done{};
}

}  // namespace qtesk::image
