#include "TServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QWhatsThis>
#include <QWidget>

namespace quillmark {

void TQtServices::MessageBox(QWidget* owner, const QString& title, const QString& text, TMessageIcon icon)
{
    QMessageBox box(icon == TMessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information, title,
                    text, QMessageBox::Ok, owner);
    // The whole program waits for the answer, not only the owner.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TQtServices::Beep()
{
    QApplication::beep();
}

bool TQtServices::OpenDocument(QWidget*, const QString& path)
{
    // The desktop's registered viewer, never a command line built from the path.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TQtServices::HelpPopup(QWidget* control, const QPoint& globalPos, int, const QString& text)
{
    QWhatsThis::showText(globalPos, text.toHtmlEscaped().replace('\n', QStringLiteral("<br>")), control);
}

TQtServices& TQtServices::Instance()
{
    static TQtServices services;
    return services;
}

} // namespace quillmark
