#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace qtesk::shell {

// The core keeps paths and texts as the bytes the system uses; Qt keeps them as QString.
// Qt reads every name as UTF-8: a name that is not becomes U+FFFD where the bytes do not decode,
// which leads to another file, and Qt's listings leave such names out.

inline QString PathToQt(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

inline std::string PathFromQt(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Whether Qt gives back the same bytes for the path.
inline bool PathFitsQt(const std::string& path) {
    return PathFromQt(PathToQt(path)) == path;
}

// The nearest of an absolute folder and those above it that Qt names byte for byte: where a
// file dialog can start instead of a folder it cannot show.
QString NearestFolderInQt(const std::string& folder);

// The absolute folder of a file's path, cleaned as Qt cleans one, on the bytes.
std::string FolderOf(const std::string& path);

inline QString TextToQt(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

inline std::string TextFromQt(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

}  // namespace qtesk::shell
