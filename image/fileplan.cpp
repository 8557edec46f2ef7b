#include "image/fileplan.h"

#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "image/rawfile.h"

namespace qtesk::image {

void FilePlan::Read(std::string path, FileRole role, FileIdentity identity, std::string image) {
    reads.push_back({std::move(path), role, identity, std::move(image)});
}

void FilePlan::Write(std::string path, FileRole role, Writing writing) {
    writes.push_back({std::move(path), role, writing});
}

namespace {

using Key = std::pair<std::uint64_t, std::uint64_t>;

Key KeyOf(const FileIdentity& identity) {
    return {identity.device, identity.inode};
}

std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);  // npos + 1 == 0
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
            refusal.kind = Why::IsAnInput;
            refusal.other = read.path;
            break;
    }
    return refusal;
}

// Where names are looked at one by one, or a folder with many of them listed once: a first split
// of 65,536 tiles would otherwise ask for as many names that are not there.
class Names {
public:
    explicit Names(const std::vector<PlannedWrite>& writes) {
        std::map<std::string, std::size_t> perFolder;
        for (const PlannedWrite& write : writes) {
            ++perFolder[FolderPart(write.path)];
        }
        for (const auto& [folder, count] : perFolder) {
            if (count < LISTED_FROM) {
                continue;
            }
            if (std::optional<std::vector<std::string>> names = NamesInFolder(folder)) {
                listed.emplace(folder,
                               std::unordered_set<std::string>(names->begin(), names->end()));
            }
        }
    }

    FileStatus StatusOf(const std::string& path) const {
        const auto folder = listed.find(FolderPart(path));
        if (folder != listed.end() && !path.ends_with('/') &&
            !folder->second.contains(NamePart(path))) {
            return {};
        }
        return image::StatusOf(path);
    }

private:
    static constexpr std::size_t LISTED_FROM = 16;
    std::map<std::string, std::unordered_set<std::string>> listed;
};

}  // namespace

Result<> CheckPlan(const FilePlan& plan) {
    std::map<Key, const PlannedRead*> read;
    for (const PlannedRead& input : plan.reads) {
        const FileIdentity identity =
            input.identity.known ? input.identity : RegularFileAt(input.path);
        if (identity.known) {
            read.try_emplace(KeyOf(identity), &input);
        }
    }
    const Names names(plan.writes);
    std::map<std::string, FileIdentity> folders;
    // Each write's place: its folder and name, and the file it writes when that is known.
    std::map<std::pair<Key, std::string>, const PlannedWrite*> places;
    std::map<Key, const PlannedWrite*> written;
    const auto meets = [](const std::string& path, const PlannedWrite& other) {
        Refusal refusal = Refused(Why::OutputsMeet, path);
        refusal.other = other.path;
        return refusal;
    };
    for (const PlannedWrite& output : plan.writes) {
        const std::string& path = output.path;
        if (path.empty() || path.ends_with('/')) {
            return Refused(Why::CannotWrite, path, std::make_error_code(std::errc::is_a_directory));
        }
        const FileStatus status = names.StatusOf(path);
        // Nor is anything removed then.
        if (status.exists && plan.newOnly) {
            return Refused(output.role == FileRole::Removed ? Why::WouldRemove : Why::NameTaken,
                           path);
        }
        if (status.leadsTo) {
            if (const auto found = read.find(KeyOf(status.identity)); found != read.end()) {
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
        const std::string folderPath = FolderPart(path);
        auto [folder, added] = folders.try_emplace(folderPath);
        if (added) {
            folder->second = FolderOf(path);
        }
        const Key where = folder->second.known ? KeyOf(folder->second) : Key{};
        // An unknown folder is told apart by its spelling; writing into it will fail anyway.
        const std::string name = folder->second.known ? NamePart(path) : path;
        const auto [other, fresh] = places.try_emplace({where, name}, &output);
        if (!fresh) {
            return meets(path, *other->second);
        }
    }
    return Done{};
}

}  // namespace qtesk::image
