#pragma once
// When the family field alone changed: the full name and PostScript name that still carry the old
// family, and what they become when they follow the new one as a rename derives them (Followers.h:
// RenameFamily). The window offers that in one click beside the family field and never does it
// unasked.

#include "FontNames.h"

#include <optional>
#include <string>

class QPushButton;
class QRect;
class QWidget;

namespace quillmark {

struct TFamilyFollowers {
    // The new text of each of the two fields that still carries the old family; nothing for one that
    // does not, or that would not change.
    std::optional<std::string> FullName, PostScriptName;

    bool Any() const { return FullName || PostScriptName; }
};

// oldFamily: the family as read from the font; fields: the fields as they stand. The full name
// becomes the new family and what followed the old one; the PostScript name the PostScript form of
// the new family and what followed the old family's PostScript form. A field that already starts with
// a new family that extends the old one has followed it: it is left alone.
TFamilyFollowers FamilyFollowers(const std::string& oldFamily, const TFontNames& fields);

// The hint: a small link-like button over the free right end of the family's label row, hidden until
// it applies.
QPushButton* NewFamilyHint(QWidget* parent, const QRect& geometry);
// Says what a click would set, for the tooltip and the screen reader.
void DescribeFamilyHint(QPushButton* hint, const TFamilyFollowers& followers);

} // namespace quillmark
