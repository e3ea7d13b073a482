#include "platform/AppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder under the XDG base folders, named after the program.
const QString ProgramFolder = QStringLiteral("sorvel");

QString underBaseFolder(QStandardPaths::StandardLocation base) {
    return QDir(QStandardPaths::writableLocation(base)).filePath(ProgramFolder);
}

} // namespace

QString programDir() {
    return QCoreApplication::applicationDirPath();
}

QString programFilePath(const QString& fileName) {
    return QDir(programDir()).filePath(fileName);
}

QString programBaseName() {
    // The last "." and what follows it go; a name without one stays whole.
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

bool isPortable() {
    return QFileInfo(programFilePath(SettingsFileName)).isFile();
}

QString configDir() {
    return isPortable() ? programDir() : underBaseFolder(QStandardPaths::GenericConfigLocation);
}

QString configFilePath(const QString& fileName) {
    return QDir(configDir()).filePath(fileName);
}

namespace {

constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Makes the folder and every missing one above it, from the top down, so that each missing
// folder gets the permissions (XDG asks 0700 for the base folders it makes).
bool makeFolders(const QString& path) {
    QStringList missing;
    for (QString folder = path; !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink();
         folder = QFileInfo(folder).absolutePath()) {
        missing.prepend(folder);
        if (QDir(folder).isRoot())
            break;
    }
    for (const QString& folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder, OwnerOnly) && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
}

} // namespace

bool makeConfigDir() {
    // The history and the installation id are the user's alone.
    const QString path = QDir::cleanPath(configDir());
    return QFileInfo(path).isDir() || makeFolders(path);
}

bool makePrivateDir(const QString& path) {
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    // The folder and the program's folder above it lead nowhere else (what lies higher, such as a
    // cache base the user moved elsewhere, is the user's own choice).
    for (const QString& own : {folder, QFileInfo(folder).absolutePath()}) {
        if (QFileInfo(own).isSymLink())
            return false;
    }
    if (!makeFolders(folder))
        return false;
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & 07777) == 0700 ||
           ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

QString cacheDir() {
    return isPortable() ? programFilePath(QStringLiteral("cache"))
                        : underBaseFolder(QStandardPaths::GenericCacheLocation);
}
