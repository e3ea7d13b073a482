#include "platform/SingleInstance.h"

#include "platform/AppDir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the folder is the user's alone: his, no link, no one else may write into it.
bool isUsersOwnFolder(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           ::access(path.constData(), W_OK | X_OK) == 0;
}

} // namespace

QString SingleInstanceMarker::runtimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isUsersOwnFolder(runtime))
        return QFile::decodeName(runtime);
    // Never a folder that others can write, as /tmp or a /tmp/runtime-USER that someone else
    // made first: whoever could would receive the second starts' command lines, or keep the
    // program from starting. A folder of the user's own in his cache instead.
    const QString own = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                            .filePath(QStringLiteral("sorvel/runtime"));
    return makePrivateDir(own) ? own : QString();
}

SingleInstanceMarker::~SingleInstanceMarker() {
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SingleInstanceMarker::lockFilePath(const QString& name) {
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name + QStringLiteral(".lock"));
}

bool SingleInstanceMarker::acquire(const QString& name) {
    const QString lock = lockFilePath(name);
    if (lock.isEmpty())
        return true;
    const QByteArray path = QFile::encodeName(lock);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    // A lock file someone else made is none of this program's.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
        ::close(fd);
        return true;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    m_fd = fd;
    return true;
}
