// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "TServices.h"

#include "TFontOpeners.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QWhatsThis>
#include <QWidget>

#include <memory>

namespace quillmark {

namespace {

struct TGObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using TAppInfo = std::unique_ptr<GAppInfo, TGObjectUnref>;

} // namespace

void TQtServices::MessageBox(QWidget* owner, const QString& title, const QString& text, TMessageIcon icon)
{
    QMessageBox box(icon == TMessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information, title,
                    text, QMessageBox::Ok, owner);
    // The whole program waits for the answer, not only the owner.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

TApplyAnswer TQtServices::AskApplyChanges(QWidget* owner, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Apply | QMessageBox::Discard | QMessageBox::Cancel,
                    owner);
    box.setDefaultButton(QMessageBox::Apply);
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // A box closed from its caption counts as Cancel: nothing is lost.
    const auto* clicked = box.clickedButton();
    if (clicked == box.button(QMessageBox::Apply))
        return TApplyAnswer::Apply;
    if (clicked == box.button(QMessageBox::Discard))
        return TApplyAnswer::Discard;
    return TApplyAnswer::Cancel;
}

bool TQtServices::Confirm(QWidget* owner, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    // What cannot be undone is never the answer of a stray Enter.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

void TQtServices::Beep()
{
    QApplication::beep();
}

QStringList TQtServices::FontViewers(const QString& path)
{
    return FontOpeners(path);
}

bool TQtServices::OpenDocument(QWidget*, const QString& path)
{
    // The file goes to the application as a file, never inside a command line built from the path.
    GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
    GList files{file, nullptr, nullptr};
    bool launched = false;
    for (const QString& id : FontOpeners(path)) {
        const TAppInfo app(reinterpret_cast<GAppInfo*>(g_desktop_app_info_new(id.toUtf8().constData())));
        if (!app)
            continue;
        GError* error = nullptr;
        launched = g_app_info_launch(app.get(), &files, nullptr, &error);
        if (error)
            g_error_free(error);
        if (launched)
            break;
    }
    g_object_unref(file);
    return launched;
}

void TQtServices::HelpPopup(QWidget* control, const QPoint& globalPos, int, const QString& text)
{
    QWhatsThis::showText(globalPos, text.toHtmlEscaped().replace('\n', QStringLiteral("<br>")), control);
}

TQtServices& TQtServices::Instance()
{
    static TQtServices services;
    return services;
}

} // namespace quillmark
