#pragma once

#include <QDialog>

class QLabel;

namespace norvane::help {

class FlatButton;

// The product information: product name, version and build date beside the
// contact data from "contact.ini", with a button that starts a mail to the
// contact address and one that opens the contact web address. "Schließen"
// is the only way out; the dialog frees itself when it closes.
class TFInfo : public QDialog
{
    Q_OBJECT

public:
    explicit TFInfo(QWidget *owner);

    // Fills the dialog and shows it modally. The dialog is gone when this
    // returns.
    void Open(const QString &product, const QString &version);

    void SEmailClick();
    void SLinkClick();
    void SchliessenClick();

    QWidget *const Panel2;
    QWidget *const Panel3;
    FlatButton *const Schliessen;
    QLabel *const Label5;
    QLabel *const Label8;
    QLabel *const LProdukt;
    QLabel *const SProdukt;
    QLabel *const lVersion;
    QLabel *const SVersion;
    QLabel *const Lbuild;
    QLabel *const Sbuild;
    QLabel *const SName1;
    QLabel *const SName2;
    QLabel *const SAddr1;
    QLabel *const SAddr2;
    QLabel *const SAddr3;
    QLabel *const LTelefon;
    QLabel *const STelefon;
    QLabel *const LTelefax;
    QLabel *const STelefax;
    FlatButton *const SLink;
    FlatButton *const SEmail;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetUpDesign();
    void PlaceOnDesktop();
};

} // namespace norvane::help
