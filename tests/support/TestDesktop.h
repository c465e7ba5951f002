#pragma once
// The desktop every Qt test program sees: XDG folders of its own, made when the program starts and
// before anything asks GIO or GLib (which read them once per process), so that no test meets the
// applications, defaults or settings the machine has. Only the MIME database is the system's, linked
// in: the desktop needs it to tell a font's type.
//
//   <root>/data          XDG_DATA_DIRS (applications/ for stand-in entries, mime -> /usr/share/mime)
//   <root>/home          XDG_DATA_HOME
//   <root>/config        XDG_CONFIG_HOME (the user's mimeapps.list)
//   <root>/config-dirs   XDG_CONFIG_DIRS (the system's mimeapps.list)

#include "TestSupport.h"

namespace qmtest {

const fs::path& TestDesktopRoot();

} // namespace qmtest
