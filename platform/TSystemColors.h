#pragma once
// The window draws in the desktop's system colours: the button face, window text, window and
// highlight colours of the running desktop, light or dark, whatever theme it uses. A window given
// to UseSystemColors follows the application's palette, also after the desktop changes it, and
// shows the colours of an active window while it is inactive too, as a Windows desktop does:
// some themes dim an inactive window's text until it reads as disabled.

class QWidget;

namespace quillmark {

void UseSystemColors(QWidget* window);

} // namespace quillmark
