#pragma once

#include <QString>

// The system-wide marker that only one instance of the program runs: an exclusive lock on a
// file named after the marker in the user's runtime folder (runtimeFolder()). The kernel releases
// it when the process ends, also after a crash.
class SingleInstanceMarker final {
public:
    SingleInstanceMarker() = default;
    ~SingleInstanceMarker();
    SingleInstanceMarker(const SingleInstanceMarker&) = delete;
    SingleInstanceMarker& operator=(const SingleInstanceMarker&) = delete;

    // Takes the marker; false when another process holds it. A directory where no lock file can
    // be made counts as no other instance (the program then starts).
    bool acquire(const QString& name);

    // The lock file of a marker name; empty when there is no runtime folder.
    static QString lockFilePath(const QString& name);
    // XDG_RUNTIME_DIR when it is an absolute path to a folder of the user's alone, else the
    // folder "sorvel/runtime" in his cache folder, made so (readable by him only, no link);
    // empty when neither can be had. Never a folder that another user can write.
    static QString runtimeFolder();

private:
    int m_fd = -1;
};
