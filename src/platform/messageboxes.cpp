/*
 * Builds the operator's four dialogs to one pattern: each public method makes a QMessageBox over
 * the active window, hands it to its static setUp counterpart and runs it with exec(). prepare
 * gives every box its title, icon, text and application modality, and the setUp functions add the
 * buttons and choose which one Enter and Escape press.
 */
#include "messageboxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace norvane::platform {

namespace {

void prepare(QMessageBox &box, const QString &title, QMessageBox::Icon icon, const QString &text)
{
    box.setWindowTitle(title);
    box.setIcon(icon);
    box.setText(text);
    // Plain text, so a message holding "<" or "&" shows as written instead of being read as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
}

QPushButton *addOk(QMessageBox &box)
{
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    return ok;
}

} // namespace

void MessageBoxes::setUpMessage(QMessageBox &box, const QString &text)
{
    prepare(box, applicationTitle(), QMessageBox::NoIcon, text);
    addOk(box);
}

void MessageBoxes::setUpErrorBox(QMessageBox &box, const QString &text)
{
    prepare(box, QStringLiteral("Fehler"), QMessageBox::Critical, text);
    QPushButton *abort = box.addButton(QStringLiteral("&Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(abort);
    // The box has only this one button, so Enter and Escape both close it.
    box.setEscapeButton(abort);
}

void MessageBoxes::setUpQuestion(QMessageBox &box, const QString &text)
{
    prepare(box, QStringLiteral("Warnung"), QMessageBox::Warning, text);
    QPushButton *yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Enter answers Ja; Escape or closing the window answers Nein.
    box.setEscapeButton(no);
}

void MessageBoxes::setUpException(QMessageBox &box, const QString &text)
{
    prepare(box, applicationTitle(), QMessageBox::Critical, text);
    addOk(box);
}

void MessageBoxes::message(const QString &text)
{
    QMessageBox box(QApplication::activeWindow());
    setUpMessage(box, text);
    box.exec();
}

void MessageBoxes::errorBox(const QString &text)
{
    QMessageBox box(QApplication::activeWindow());
    setUpErrorBox(box, text);
    box.exec();
}

bool MessageBoxes::question(const QString &text)
{
    QMessageBox box(QApplication::activeWindow());
    setUpQuestion(box, text);
    box.exec();
    // True only for Ja, the default button; Nein, Escape or closing the window all give false.
    return box.clickedButton() == box.defaultButton();
}

void MessageBoxes::exception(const QString &text)
{
    QMessageBox box(QApplication::activeWindow());
    setUpException(box, text);
    box.exec();
}

} // namespace norvane::platform
