// Quillmark: edits the naming strings of TrueType fonts in one fixed-size window.
#include "Folders.h"
#include "THelpHandler.h"
#include "UMForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#ifndef QUILLMARK_VERSION
#define QUILLMARK_VERSION "unknown"
#endif
#ifndef QUILLMARK_DATA_FROM_BIN
#define QUILLMARK_DATA_FROM_BIN "../share/quillmark"
#endif

namespace {

constexpr const char* kUsage =
    "usage: quillmark [FONT]\n"
    "\n"
    "Edits the eight standard names of TrueType fonts in a window: copyright, family, subfamily, unique\n"
    "identifier, full name, version, PostScript name and trademark. The window opens in the working\n"
    "folder or, given a FONT, in the font's folder with the font selected and its names shown.\n"
    "\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are understood too.\n"
    "\n"
    "The names a font had before its first change are kept in its change log: in a \"changes\" folder\n"
    "beside the program when one exists there and can be written (a build tree or a portable copy),\n"
    "otherwise in $XDG_DATA_HOME/quillmark/changes (by default ~/.local/share/quillmark/changes);\n"
    "QUILLMARK_CHANGES overrides both. quillmark-names does the same work from the command line.\n";

// Whether a local socket accepts a connection; abstract names start with '@'.
bool SocketAnswers(const std::string& path)
{
    sockaddr_un address {};
    if (path.size() + 1 > sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    socklen_t length = offsetof(sockaddr_un, sun_path) + path.size();
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    else
        ++length;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(fd);
    return answered;
}

// Qt ends the program with a fatal error when it cannot reach the display, so look first where that
// can be done cheaply: a local X server's socket, or the Wayland compositor's. Remote X displays and
// an explicitly chosen Qt platform are left to Qt.
bool DisplayReachable()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    if (const QByteArray wayland = qgetenv("WAYLAND_DISPLAY"); !wayland.isEmpty()) {
        std::string path = wayland.toStdString();
        if (path[0] != '/')
            path = qgetenv("XDG_RUNTIME_DIR").toStdString() + "/" + path;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return true;
    }
    const std::string display = qgetenv("DISPLAY").toStdString();
    if (display.empty())
        return false;
    std::string number;
    if (display.starts_with(":"))
        number = display.substr(1);
    else if (display.starts_with("unix:"))
        number = display.substr(5);
    else
        return true; // a remote or otherwise named display: Qt will say
    number = number.substr(0, number.find('.'));
    const std::string socketPath = "/tmp/.X11-unix/X" + number;
    return SocketAnswers(socketPath) || SocketAnswers("@" + socketPath);
}

// The help file: beside the program first (a build tree or a portable copy), then in the installed data
// folder. Empty when neither can be read.
QString FindHelpFile(QStringList& tried)
{
    const QString folder = QString::fromStdString(quillmark::ExecutableFolder());
    tried = {folder + QStringLiteral("Quillmrk.hlp"),
             QDir::cleanPath(folder + QStringLiteral(QUILLMARK_DATA_FROM_BIN "/Quillmrk.hlp"))};
    for (const QString& path : tried)
        if (QFileInfo(path).isFile() && QFileInfo(path).isReadable())
            return path;
    return {};
}

int UsageError(const QString& text)
{
    std::fprintf(stderr, "quillmark: %s\nTry 'quillmark --help'.\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Help and version need no display.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("quillmark " QUILLMARK_VERSION);
            return 0;
        }
    }

    // Without a display Qt would abort on start; say why instead.
    if (!DisplayReachable()) {
        std::fprintf(stderr, "quillmark: no display to open the window on. Start it in a desktop session "
                             "(DISPLAY or WAYLAND_DISPLAY set to a running display), or choose a Qt platform "
                             "with QT_QPA_PLATFORM.\n");
        return 1;
    }

    QApplication app(argc, argv);
    // Qt has taken its own options out; what is left is the font to open, if any.
    QStringList fonts;
    bool optionsEnd = false;
    for (const QString& arg : QApplication::arguments().mid(1)) {
        if (!optionsEnd && arg == QStringLiteral("--"))
            optionsEnd = true;
        else if (!optionsEnd && arg.startsWith(QLatin1Char('-')) && arg != QStringLiteral("-"))
            return UsageError(QStringLiteral("unknown option '%1'").arg(arg));
        else
            fonts.append(arg);
    }
    if (fonts.size() > 1)
        return UsageError(QStringLiteral("one font at a time"));

    // The name the desktop shows for the program; the window's own caption stays as it is.
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMARK_VERSION));
#ifdef QUILLMARK_APP_ID
    // Wayland compositors find the desktop entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLMARK_APP_ID));
#endif
    QStringList tried;
    QString helpFile = FindHelpFile(tried);
    if (helpFile.isEmpty()) {
        // Help requests will name the first place in their message.
        std::fprintf(stderr, "quillmark: no help file at %s or %s; help requests will show none.\n",
                     qPrintable(tried[0]), qPrintable(tried[1]));
        helpFile = tried[0];
    }
    quillmark::SetApplicationHelpFile(helpFile);

    quillmark::TMnForm form;
    quillmark::MnForm = &form;
    QApplication::setWindowIcon(form.windowIcon());
    form.show();
    if (!fonts.isEmpty())
        form.OpenFontFile(fonts[0]);
    return app.exec();
}
