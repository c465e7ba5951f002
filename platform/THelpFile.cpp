/*
 * Reads a help file into a table of topics keyed by context number. Load() checks the size and
 * hands the bytes to Parse(), which gathers the lines under the current header and stores them
 * when the next header or the end of the text comes.
 */
#include "THelpFile.h"

#include <QFile>
#include <QStringList>

namespace quillmark {

bool THelpFile::Load(const QString& path)
{
    // Cleared first, so a failed load leaves no topics of an earlier file.
    FTopics.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxSize)
        return false;
    // The extra byte reveals a file that holds more than size() told.
    const QByteArray text = file.read(MaxSize + 1);
    if (text.size() > MaxSize)
        return false;
    Parse(text);
    return true;
}

void THelpFile::Parse(const QByteArray& text)
{
    FTopics.clear();
    int context = 0; // 0: outside any topic
    QStringList lines;
    auto finish = [&] {
        while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
            lines.removeFirst();
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        if (context > 0 && !FTopics.contains(context))
            FTopics.insert(context, lines.join('\n'));
        lines.clear();
    };
    // Invalid UTF-8 becomes U+FFFD; CR LF files read like LF ones.
    const QStringList all = QString::fromUtf8(text).split('\n');
    for (QString line : all) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith('[') && t.endsWith(']')) {
            finish();
            bool ok = false;
            const int number = t.mid(1, t.size() - 2).trimmed().toInt(&ok);
            context = ok && number > 0 ? number : 0;
            continue;
        }
        // Only a # in the first column marks a comment; an indented one stays in the topic.
        if (line.startsWith('#'))
            continue;
        if (context > 0)
            lines.append(line);
    }
    finish();
}

} // namespace quillmark
