#include "GlyphStrip.h"

#include <QImageReader>

// The resource lives in a static library; naming its initialiser keeps it linked into the program.
static void InitGlyphStripResource()
{
    Q_INIT_RESOURCE(glyphstrip);
}

namespace quillmark {

QByteArray GlyphStripChars()
{
    QByteArray chars;
    for (int code = 32; code <= 95; ++code)
        chars.append(static_cast<char>(code));
    chars.append('\x96');
    return chars;
}

QImage LoadGlyphStrip()
{
    InitGlyphStripResource();
    QImageReader reader(QStringLiteral(":/quillmark/glyphstrip.bmp"), "bmp");
    return reader.read();
}

} // namespace quillmark
