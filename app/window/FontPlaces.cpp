/*
 * Turns folder paths into the picker's entries in a fixed order. Folders that do not exist are
 * dropped, except the first, which can be made later through MakePlaceFolder.
 */
#include "FontPlaces.h"

#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillmark {

QList<TPlace> FontPlaces(const QString& dataHome, const QString& home, const QStringList& systemFonts)
{
    QList<TPlace> places;
    // Listed whether or not it is there yet: it is where a user's fonts belong.
    places.append({QStringLiteral("Your fonts"), QDir::cleanPath(dataHome + QStringLiteral("/fonts")), true});
    const QString legacy = QDir::cleanPath(home + QStringLiteral("/.fonts"));
    if (QFileInfo(legacy).isDir())
        places.append({QStringLiteral("Your fonts (~/.fonts)"), legacy, false});
    const QString names[] = {QStringLiteral("Local fonts"), QStringLiteral("System fonts")};
    // The label goes with the position in systemFonts: when the first folder is missing, the
    // second is still "System fonts". Folders past the second are ignored.
    for (qsizetype i = 0; i < systemFonts.size() && i < qsizetype(std::size(names)); ++i)
        if (QFileInfo(systemFonts[i]).isDir())
            places.append({names[i], QDir::cleanPath(systemFonts[i]), false});
    return places;
}

QList<TPlace> FontPlaces()
{
    return FontPlaces(QFile::decodeName(UserDataFolder().c_str()), QFile::decodeName(HomeFolder().c_str()),
                      {QStringLiteral("/usr/local/share/fonts"), QStringLiteral("/usr/share/fonts")});
}

QString MakePlaceFolder(const QString& folder)
{
    std::string error;
    // The fixed words before the reason keep a failure from coming out as the empty text, which
    // means success.
    if (MakeFolder(QFile::encodeName(folder).toStdString(), 0700, true, &error))
        return {};
    return QStringLiteral("could not make the folder ") + QFile::decodeName(error.c_str());
}

} // namespace quillmark
