#pragma once
// The help file: plain UTF-8 text with one topic per context number.
//
//   # a comment line
//   [100]
//   Copyright notice
//   The text of the topic, any number of lines.
//
// A topic runs from its "[number]" line to the next one; blank lines at its ends are dropped. Lines
// before the first topic, headers that are not a number from 1 to 2147483647 and the text under them
// are ignored; of two topics with one number the first counts.

#include <QByteArray>
#include <QHash>
#include <QString>

namespace quillmark {

class THelpFile {
public:
    // Files larger than this are not help files; they are refused rather than read.
    static constexpr qint64 MaxSize = 1 << 20;

    bool Load(const QString& path);
    void Parse(const QByteArray& text);

    bool HasTopic(int context) const { return FTopics.contains(context); }
    QString Topic(int context) const { return FTopics.value(context); }
    int TopicCount() const { return static_cast<int>(FTopics.size()); }

private:
    QHash<int, QString> FTopics;
};

} // namespace quillmark
