// Quillmark: edits the naming strings of TrueType fonts in one fixed-size window.
#include "FontNames.h"
#include "THelpHandler.h"
#include "UMForm.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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

} // namespace

int main(int argc, char** argv)
{
    // Without a display Qt would abort on start; say why instead.
    if (!DisplayReachable()) {
        std::fprintf(stderr, "quillmark: no display to open the window on. Start it in a desktop session "
                             "(DISPLAY or WAYLAND_DISPLAY set to a running display), or choose a Qt platform "
                             "with QT_QPA_PLATFORM.\n");
        return 1;
    }

    QApplication app(argc, argv);
    // The name the desktop shows for the program; the window's own caption stays as it is.
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    quillmark::SetApplicationHelpFile(QString::fromStdString(quillmark::ExecutableFolder()) +
                                      QStringLiteral("Quillmrk.hlp"));

    quillmark::TMnForm form;
    quillmark::MnForm = &form;
    QApplication::setWindowIcon(form.windowIcon());
    form.show();
    return app.exec();
}
