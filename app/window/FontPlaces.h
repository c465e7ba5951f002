#pragma once
// The font folders a user has, offered before the drives in the drive picker and named as a file
// manager names them: the user's own fonts (made when first picked), the older ~/.fonts where it
// is, then the machine's local and system fonts where they are.

#include "TDriveComboBox.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quillmark {

// From the given folders: dataHome ($XDG_DATA_HOME or ~/.local/share) and home hold the user's
// fonts; systemFonts are the machine's folders in order, "Local fonts" then "System fonts".
QList<TPlace> FontPlaces(const QString& dataHome, const QString& home, const QStringList& systemFonts);
// The same for this user and this machine: /usr/local/share/fonts and /usr/share/fonts.
QList<TPlace> FontPlaces();

// Makes a missing place's folder as the desktop makes the user's data folders: with every missing
// folder above it, mode 0700. The empty text on success, else why not.
QString MakePlaceFolder(const QString& folder);

} // namespace quillmark
