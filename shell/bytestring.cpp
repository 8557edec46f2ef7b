/*
 * Works out folders from byte paths for use in Qt.
 */
#include "shell/bytestring.h"

#include <filesystem>
#include <system_error>

namespace qtesk::shell {

QString NearestFolderInQt(const std::string& folder) {
    std::filesystem::path at(folder);
    // Ends at the root at the latest, where no relative part is left.
    while (!PathFitsQt(at.native()) && at.has_relative_path()) {
        at = at.parent_path();
    }
    return PathToQt(at.native());
}

std::string FolderOf(const std::string& path) {
    std::error_code unknown;
    std::filesystem::path full = std::filesystem::absolute(path, unknown);
    if (unknown) {
        full = path;  // with the working folder gone, the folder as given
    }
    // For example, /a/b/../c.raw gives /a, without following links.
    return full.lexically_normal().parent_path().native();
}

}  // namespace qtesk::shell
