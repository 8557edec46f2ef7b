#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace qtesk::shell {

// The core keeps paths and texts as the bytes the system uses; Qt keeps them as QString.

inline QString PathToQt(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

inline std::string PathFromQt(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

inline QString TextToQt(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

inline std::string TextFromQt(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

}  // namespace qtesk::shell
