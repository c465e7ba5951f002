#pragma once
// Services that record what the program asked for instead of showing it: for tests.

#include "TServices.h"

#include <QStringList>

#include <vector>

namespace quillmark {

class TRecordingServices : public TServices {
public:
    struct TMessage {
        QString Title;
        QString Text;
        TMessageIcon Icon;
    };
    struct THelp {
        int Context;
        QString Text;
    };

    void MessageBox(QWidget*, const QString& title, const QString& text, TMessageIcon icon) override
    {
        Messages.push_back({title, text, icon});
    }
    TApplyAnswer AskApplyChanges(QWidget*, const QString& title, const QString& text) override
    {
        Questions.push_back({title, text, TMessageIcon::Information});
        return Answer;
    }
    bool Confirm(QWidget*, const QString& title, const QString& text) override
    {
        Confirmations.push_back({title, text, TMessageIcon::Information});
        return Agree;
    }
    void Beep() override { ++Beeps; }
    bool OpenDocument(QWidget*, const QString& path) override
    {
        Opened.append(path);
        return CanOpen;
    }
    void HelpPopup(QWidget*, const QPoint&, int context, const QString& text) override
    {
        Help.push_back({context, text});
    }

    void Clear()
    {
        Messages.clear();
        Questions.clear();
        Confirmations.clear();
        Beeps = 0;
        Opened.clear();
        Help.clear();
    }

    std::vector<TMessage> Messages;
    // The questions asked before unapplied edits would be lost, and the answer each one gets.
    std::vector<TMessage> Questions;
    TApplyAnswer Answer = TApplyAnswer::Discard;
    // The yes-or-no questions asked, and the answer each one gets.
    std::vector<TMessage> Confirmations;
    bool Agree = false;
    int Beeps = 0;
    QStringList Opened;
    // What OpenDocument answers: false plays a desktop with nothing to open fonts.
    bool CanOpen = true;
    std::vector<THelp> Help;
};

} // namespace quillmark
