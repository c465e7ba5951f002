#pragma once
// Which of the applications the desktop has registered for a font Show font starts: the user's own
// default first, then viewers, then the rest, editors last; never this program.

#include <QString>
#include <QStringList>

namespace quillmark {

// What an application's desktop entry says it is, in the order Show font tries them.
enum class TOpenerKind {
    // Its categories hold Viewer, or its name or generic name says it views.
    Viewer,
    // Neither a viewer nor an editor by its entry.
    Other,
    // An editing category (Development, VectorGraphics, 2DGraphics, ...) or a name that says it edits:
    // a font opened there may be changed by mistake, and such a program takes long to start.
    Editor,
};

// An entry's kind from its Categories (the list as written, ';' between) and its Name and GenericName.
TOpenerKind OpenerKind(const QString& categories, const QString& name, const QString& genericName);

// The desktop ids of the applications that may show a font file, in the order to try them: the
// default the user (or the system's mimeapps.list) set for the file's type, then the applications
// registered for it by kind (viewers, others, editors; the desktop's order within a kind). Never this
// program, under its own desktop id or another entry that starts it.
QStringList FontOpeners(const QString& path);

} // namespace quillmark
