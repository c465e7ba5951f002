#include "TFaceStandIns.h"

#include <QFont>
#include <QString>

namespace quillmark {

void InstallFaceStandIns()
{
    // Qt keeps each substitute once, however often it is inserted.
    for (const TFaceStandIn& s : kFaceStandIns)
        QFont::insertSubstitution(QString::fromLatin1(s.Face), QString::fromLatin1(s.StandIn));
}

} // namespace quillmark
