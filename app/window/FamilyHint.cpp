#include "FamilyHint.h"

#include "Followers.h"
#include "NameSet.h"
#include "TControl.h"

#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QStringList>

namespace quillmark {

namespace {

// The text with its prefix from replaced by to; nothing when it does not start with from, or already
// starts with a to that extends from (it followed the family already).
std::optional<std::string> Followed(const std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty() || !text.starts_with(from))
        return std::nullopt;
    if (to.size() > from.size() && to.starts_with(from) && text.starts_with(to))
        return std::nullopt;
    return to + text.substr(from.size());
}

} // namespace

TFamilyFollowers FamilyFollowers(const std::string& oldFamily, const TFontNames& fields)
{
    const std::string from = TrimName(oldFamily), to = TrimName(fields.Names[kNameFamily]);
    TFamilyFollowers followers;
    if (from.empty() || to.empty() || from == to)
        return followers;
    const std::string& full = fields.Names[kNameFullName];
    if (auto next = Followed(full, from, to); next && *next != full)
        followers.FullName = std::move(next);
    const std::string& ps = fields.Names[kNamePostScript];
    if (auto next = Followed(ps, PostScriptForm(from), PostScriptForm(to))) {
        // As a rename makes it: only the characters a PostScript name may hold, and no longer than one
        // may be, the family giving way to the style.
        std::string name = FittedPostScriptName(PostScriptForm(*next), PostScriptForm(to));
        if (name != ps)
            followers.PostScriptName = std::move(name);
    }
    return followers;
}

QPushButton* NewFamilyHint(QWidget* parent, const QRect& geometry)
{
    auto* hint = new QPushButton(QStringLiteral("Update full && PostScript names"), parent);
    hint->setObjectName(QStringLiteral("FamilyHint"));
    hint->setGeometry(geometry);
    hint->setFlat(true);
    hint->setAutoDefault(false);
    hint->setCursor(Qt::PointingHandCursor);
    // A link in the window's own colours: underlined, in the palette's link colour, a dotted frame
    // where the keyboard focus is.
    QFont font = hint->font();
    font.setUnderline(true);
    hint->setFont(font);
    hint->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid transparent; padding: 0 2px; "
                                       "color: palette(link); text-align: right; }"
                                       "QPushButton:focus { border: 1px dotted palette(text); }"));
    SetControlHelpContext(hint, 205);
    hint->setAccessibleName(QStringLiteral("Update the full and PostScript names to the new family"));
    hint->hide();
    return hint;
}

void DescribeFamilyHint(QPushButton* hint, const TFamilyFollowers& followers)
{
    QStringList lines{QStringLiteral("The family changed, and these names still carry the old one:")};
    if (followers.FullName)
        lines << QStringLiteral("Full font name becomes \u201C%1\u201D").arg(QString::fromStdString(*followers.FullName));
    if (followers.PostScriptName)
        lines << QStringLiteral("PostScript name becomes \u201C%1\u201D").arg(QString::fromStdString(*followers.PostScriptName));
    const QString text = lines.join('\n');
    hint->setToolTip(text);
    hint->setAccessibleDescription(text);
}

} // namespace quillmark
