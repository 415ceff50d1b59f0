#include "app/qt_message_box.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace vidlark {
namespace {

// Off unless asked for: says which box a run without a screen to look at is waiting on.
Q_LOGGING_CATEGORY(lcBoxes, "vidlark.boxes", QtWarningMsg)

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::StandardButtons ButtonsOf(unsigned type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MB_ABORTRETRYIGNORE:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case MB_YESNOCANCEL:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MB_YESNO:
            return QMessageBox::Yes | QMessageBox::No;
        case MB_RETRYCANCEL:
            return QMessageBox::Retry | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(unsigned type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int IdOf(int button, unsigned type) {
    switch (button) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Abort:
            return IDABORT;
        case QMessageBox::Retry:
            return IDRETRY;
        case QMessageBox::Ignore:
            return IDIGNORE;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:  // closed without a button: the box's cancel answer
            return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
}

// Code without a window system hands its texts over untranslated: the language file's
// context "AfxMessageBox" translates them here, where they are shown.
QString Translated(std::u16string_view text) {
    const QString plain = ToQString(text);
    if (plain.isEmpty() || plain.contains(QChar(0)))
        return plain;  // a source text ends at its first null: such a text is kept whole
    return QCoreApplication::translate("AfxMessageBox", plain.toUtf8().constData());
}

int RunBox(std::u16string_view text, std::u16string_view caption, unsigned type) {
    QMessageBox box(IconOf(type), Translated(caption), Translated(text), ButtonsOf(type));
    qCInfo(lcBoxes, "shown: %s", qUtf8Printable(box.text()));
    // MB_DEFBUTTON2/3 pick the second or third button as the default.
    const auto buttons = box.buttons();
    const auto index = static_cast<qsizetype>((type >> 8) & 0xF);
    if (index < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons[index]));
    return IdOf(box.exec(), type);
}

}  // namespace

int QtMessageBoxService::Show(std::u16string_view text, std::u16string_view caption,
                              unsigned type) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app)) {
        return DefaultAnswer(type);  // no window system to show it on
    }
    if (QThread::currentThread() == app->thread())
        return RunBox(text, caption, type);
    int answer = IDCANCEL;
    QMetaObject::invokeMethod(
        app, [&] { return RunBox(text, caption, type); }, Qt::BlockingQueuedConnection, &answer);
    return answer;
}

}  // namespace vidlark
