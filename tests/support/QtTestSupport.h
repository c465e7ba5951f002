#pragma once
// Helpers for the Qt test programs (platform, controls and window): paths as Qt takes them, and
// the mount tables that make a test's own folders drives of their own.

#include "TestSupport.h"

#include <QString>

#include <initializer_list>
#include <string>

namespace qmtest {

// A path as the file controls and the window take it.
inline QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// A folder mounted as a drive of its own, and its file system's type.
struct TMount {
    QString Point;
    const char* Type = "ext4";
};

// Writes a mount table, for TDriveComboBox::Refresh, in which / is the first drive and each of the
// given folders a drive of its own.
inline void WriteMountTable(const fs::path& table, std::initializer_list<TMount> drives)
{
    std::string text = "/dev/sda1 / ext4 rw 0 0\n";
    char device = 'b';
    for (const TMount& drive : drives)
        text += std::string("/dev/sd") + device++ + "1 " + drive.Point.toStdString() + " " + drive.Type + " rw 0 0\n";
    WriteFile(table, text);
}

} // namespace qmtest
