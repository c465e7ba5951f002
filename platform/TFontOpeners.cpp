// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "TFontOpeners.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quillmark {

namespace {

struct TGObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using TAppInfo = std::unique_ptr<GAppInfo, TGObjectUnref>;

struct TKeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

// The types a TrueType or OpenType font goes by on the desktops' registries, after the file's own.
constexpr const char* kFontTypes[] = {"font/ttf", "font/otf", "font/sfnt", "application/x-font-ttf"};

// Categories of programs made to change what they open.
constexpr const char* kEditingCategories[] = {"Development", "IDE",           "TextEditor", "WordProcessor",
                                              "Publishing",  "VectorGraphics", "RasterGraphics", "2DGraphics",
                                              "3DGraphics"};

QString Text(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// This program, under its desktop id or under another entry that starts it.
bool IsThisProgram(GAppInfo* app)
{
    if (Text(g_app_info_get_id(app)) == QStringLiteral(QUILLMARK_DESKTOP_ID))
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

// The lists of defaults in their order of precedence: the user's configuration, the system's, the
// user's data folder, the system's data folders; in each the current desktops' own list first, and
// the older defaults.list last, as GIO reads them.
std::vector<std::string> MimeAppsLists()
{
    std::vector<std::string> desktops;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts))
        desktops.push_back(desktop.toLower().toStdString());
    std::vector<std::string> folders{g_get_user_config_dir()};
    for (const gchar* const* dir = g_get_system_config_dirs(); *dir; ++dir)
        folders.emplace_back(*dir);
    folders.push_back(std::string(g_get_user_data_dir()) + "/applications");
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir)
        folders.push_back(std::string(*dir) + "/applications");
    std::vector<std::string> lists;
    for (const std::string& folder : folders) {
        for (const std::string& desktop : desktops)
            lists.push_back(folder + "/" + desktop + "-mimeapps.list");
        lists.push_back(folder + "/mimeapps.list");
        lists.push_back(folder + "/defaults.list");
    }
    return lists;
}

// The default set for a type in the lists, the first installed entry of the first list that names
// one; this program's entry is passed over. GIO's own default falls back to any registered program
// when none is set, which would put an editor first by the order the packages were installed in.
TAppInfo UserDefault(const std::vector<std::string>& types)
{
    std::vector<std::unique_ptr<GKeyFile, TKeyFileFree>> lists;
    for (const std::string& name : MimeAppsLists()) {
        std::unique_ptr<GKeyFile, TKeyFileFree> list(g_key_file_new());
        if (g_key_file_load_from_file(list.get(), name.c_str(), G_KEY_FILE_NONE, nullptr))
            lists.push_back(std::move(list));
    }
    for (const std::string& type : types) {
        for (const auto& list : lists) {
            gchar** keys = g_key_file_get_keys(list.get(), "Default Applications", nullptr, nullptr);
            for (gchar** key = keys; key && *key; ++key) {
                // A list may name the type by an alias.
                if (!g_content_type_equals(*key, type.c_str()))
                    continue;
                gchar** ids = g_key_file_get_string_list(list.get(), "Default Applications", *key, nullptr, nullptr);
                for (gchar** id = ids; id && *id; ++id) {
                    TAppInfo app(reinterpret_cast<GAppInfo*>(g_desktop_app_info_new(*id)));
                    if (app && !IsThisProgram(app.get())) {
                        g_strfreev(ids);
                        g_strfreev(keys);
                        return app;
                    }
                }
                g_strfreev(ids);
            }
            g_strfreev(keys);
        }
    }
    return nullptr;
}

TOpenerKind KindOf(GAppInfo* app)
{
    if (!G_IS_DESKTOP_APP_INFO(app))
        return TOpenerKind::Other;
    auto* entry = G_DESKTOP_APP_INFO(app);
    return OpenerKind(Text(g_desktop_app_info_get_categories(entry)), Text(g_app_info_get_name(app)),
                      Text(g_desktop_app_info_get_generic_name(entry)));
}

} // namespace

TOpenerKind OpenerKind(const QString& categories, const QString& name, const QString& genericName)
{
    const QStringList list = categories.split(';', Qt::SkipEmptyParts);
    const auto says = [&](const QString& word) {
        return name.contains(word, Qt::CaseInsensitive) || genericName.contains(word, Qt::CaseInsensitive);
    };
    if (list.contains(QStringLiteral("Viewer")) || says(QStringLiteral("viewer")))
        return TOpenerKind::Viewer;
    for (const char* category : kEditingCategories)
        if (list.contains(QString::fromLatin1(category)))
            return TOpenerKind::Editor;
    return says(QStringLiteral("editor")) ? TOpenerKind::Editor : TOpenerKind::Other;
}

QStringList FontOpeners(const QString& path)
{
    std::vector<std::string> types;
    if (const std::string guessed = GuessedType(path); !guessed.empty())
        types.push_back(guessed);
    types.insert(types.end(), std::begin(kFontTypes), std::end(kFontTypes));

    // Every application registered for the font's types, each once, in the desktop's order: those
    // registered for the type itself, then those registered for a related type.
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
        addList(g_app_info_get_recommended_for_type(type.c_str()));
    for (const std::string& type : types)
        addList(g_app_info_get_all_for_type(type.c_str()));
    std::stable_sort(apps.begin(), apps.end(),
                     [](const TAppInfo& a, const TAppInfo& b) { return KindOf(a.get()) < KindOf(b.get()); });

    QStringList ids;
    if (TAppInfo chosen = UserDefault(types))
        ids.append(Text(g_app_info_get_id(chosen.get())));
    for (const TAppInfo& app : apps)
        if (const QString id = Text(g_app_info_get_id(app.get())); !id.isEmpty() && !ids.contains(id))
            ids.append(id);
    return ids;
}

} // namespace quillmark
