#pragma once
// A folder where files can be made but none replaced, renamed or removed, for this test:
// the append-only attribute, which holds for root too (a read-only folder does not). A
// save that writes beside its target and renames over it fails at the rename.
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class AppendOnlyFolder {
public:
    explicit AppendOnlyFolder(const QString& folder) : fd_(open(QFile::encodeName(folder).constData(), O_RDONLY))
    {
        if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &old_) == 0) {
            int flags = old_ | FS_APPEND_FL;
            active_ = ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~AppendOnlyFolder()
    {
        if (active_)
            ioctl(fd_, FS_IOC_SETFLAGS, &old_);
        if (fd_ >= 0)
            close(fd_);
    }
    AppendOnlyFolder(const AppendOnlyFolder&) = delete;
    AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;

    // False where the file system or the user's rights do not allow the attribute.
    bool active() const { return active_; }

private:
    int fd_ = -1;
    int old_ = 0;
    bool active_ = false;
};
