// Per-user folders, the temporary folder and the current folder.
#include "platform/linux/LinuxPlatform.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <unistd.h>

namespace belfrey {

namespace {

std::string ToStd(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string LinuxPlatform::ShellFolder(const std::string& name)
{
    // QStandardPaths reads $XDG_CONFIG_HOME and user-dirs.dirs on every call and creates nothing.
    QStandardPaths::StandardLocation location;
    if (name == "AppData")
        location = QStandardPaths::GenericConfigLocation;
    else if (name == "Desktop")
        location = QStandardPaths::DesktopLocation;
    else if (name == "Personal")
        location = QStandardPaths::DocumentsLocation;
    else if (name == "My Pictures")
        location = QStandardPaths::PicturesLocation;
    else
        return {};
    return WithoutTrailingSeparators(ToStd(QStandardPaths::writableLocation(location)));
}

std::string LinuxPlatform::TempFolder()
{
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
        std::string value = EnvironmentValue(name);
        if (!value.empty())
            return WithoutTrailingSeparators(value);
    }
    return "/tmp";
}

bool LinuxPlatform::SetCurrentFolder(const std::string& path)
{
    return !path.empty() && chdir(path.c_str()) == 0;
}

} // namespace belfrey
