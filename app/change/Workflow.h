#pragma once
// The changes a user can ask of a font, one file each, all run by the one change pipeline
// (FontChange.h): set names (SetNames.h), rename a family (Rename.h), restore the logged names
// (Restore.h), revert to the file before the first change (Revert.h). Which records follow a changed
// name is decided in Followers.h; how a change fails, and the texts it says, in Failures.h.

#include "Failures.h"
#include "FontChange.h"
#include "NameSet.h"
#include "Rename.h"
#include "Restore.h"
#include "Revert.h"
#include "SetNames.h"
