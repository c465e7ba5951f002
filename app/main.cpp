// Quillmark: edits the naming strings of TrueType fonts in one fixed-size window.
#include "FontNames.h"
#include "THelpHandler.h"
#include "UMForm.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Without a display Qt would abort on start; say why instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "quillmark: no display to open the window on. Start it in a desktop session "
                             "(DISPLAY or WAYLAND_DISPLAY set), or choose a Qt platform with QT_QPA_PLATFORM.\n");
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
