// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#include <gio/gio.h>

#include "TServices.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QWhatsThis>
#include <QWidget>

#include <memory>
#include <vector>

namespace quillmark {

namespace {

struct TGObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using TAppInfo = std::unique_ptr<GAppInfo, TGObjectUnref>;

// The types a TrueType or OpenType font goes by on the desktops' registries, after the file's own.
constexpr const char* kFontTypes[] = {"font/ttf", "font/otf", "font/sfnt", "application/x-font-ttf"};

// This program, under its desktop id or under another entry that starts it.
bool IsThisProgram(GAppInfo* app)
{
    const char* id = g_app_info_get_id(app);
    if (id && QString::fromUtf8(id) == QStringLiteral(QUILLMARK_DESKTOP_ID))
        return true;
    const char* executable = g_app_info_get_executable(app);
    return executable && QFileInfo(QString::fromLocal8Bit(executable)).fileName() == QStringLiteral("quillmark");
}

// The file's own MIME type as the desktop guesses it from its name and first bytes.
std::string GuessedType(const QString& path)
{
    QFile file(path);
    QByteArray head;
    if (file.open(QIODevice::ReadOnly))
        head = file.read(4096);
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(QFile::encodeName(path).constData(),
                                       reinterpret_cast<const guchar*>(head.constData()),
                                       static_cast<gsize>(head.size()), &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    std::string out = mime ? mime : "";
    g_free(mime);
    g_free(type);
    return out;
}

// Every application registered for the font's types, each once: the defaults first, then those
// registered for the type itself, then those registered for a related type.
std::vector<TAppInfo> FontApps(const QString& path)
{
    std::vector<std::string> types;
    if (const std::string guessed = GuessedType(path); !guessed.empty())
        types.push_back(guessed);
    types.insert(types.end(), std::begin(kFontTypes), std::end(kFontTypes));

    std::vector<TAppInfo> apps;
    const auto add = [&apps](GAppInfo* app) {
        if (!app)
            return;
        TAppInfo owned(app);
        if (IsThisProgram(app))
            return;
        for (const TAppInfo& known : apps)
            if (g_app_info_equal(known.get(), app))
                return;
        apps.push_back(std::move(owned));
    };
    const auto addList = [&add](GList* list) {
        for (GList* l = list; l; l = l->next)
            add(static_cast<GAppInfo*>(l->data));
        g_list_free(list); // the references are taken over by add
    };
    for (const std::string& type : types)
        add(g_app_info_get_default_for_type(type.c_str(), FALSE));
    for (const std::string& type : types)
        addList(g_app_info_get_recommended_for_type(type.c_str()));
    for (const std::string& type : types)
        addList(g_app_info_get_all_for_type(type.c_str()));
    return apps;
}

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

void TQtServices::Beep()
{
    QApplication::beep();
}

QStringList TQtServices::FontViewers(const QString& path)
{
    QStringList ids;
    for (const TAppInfo& app : FontApps(path))
        ids.append(QString::fromUtf8(g_app_info_get_id(app.get())));
    return ids;
}

bool TQtServices::OpenDocument(QWidget*, const QString& path)
{
    // The file goes to the application as a file, never inside a command line built from the path.
    GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
    GList files{file, nullptr, nullptr};
    bool launched = false;
    for (const TAppInfo& app : FontApps(path)) {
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
