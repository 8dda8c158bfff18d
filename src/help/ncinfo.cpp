/*
 * Builds the info dialog. Product, version and build date sit on the left, and the contact's name,
 * address, phone, fax, web and mail buttons on the right, all placed at fixed points over drawn
 * rectangles. Open fills the captions from the caller, the build date and the contact data,
 * centres the dialog and runs it modally. The mail and web buttons build URLs from the shown
 * captions and hand them to the desktop. The dialog is left only through Schließen, since
 * spontaneous close requests and Escape are swallowed, and closing deletes it.
 */
#include "ncinfo.h"

#include "help/contactinfo.h"
#include "help/desktopopener.h"
#include "help/flatbutton.h"
#include "help/helppictures.h"
#include "help/productinfo.h"
#include "platform/dialogs.h"
#include "platform/windowkit.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace norvane::help {

namespace {

// The fill of the large shape behind the whole upper panel.
const QColor kBackground(218, 228, 241);

// A filled rectangle with a black border of one pixel.
class Shape : public QWidget
{
public:
    Shape(const QRect &geometry, const QColor &fill, QWidget *parent)
        : QWidget(parent), m_fill(fill)
    {
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(Qt::black);
        p.setBrush(m_fill);
        // Shrinking by one pixel keeps the right and bottom border inside the widget: a 113-wide
        // shape outlines x 0 to 112.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor m_fill;
};

QLabel *label(const QString &caption, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    // Plain text shows captions from the contact data as written, never as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setContentsMargins(0, 0, 0, 0);
    // Zero margins make the text start exactly at the point the label is moved to.
    l->setMargin(0);
    return l;
}

// Labels size themselves to their caption, from their top-left corner.
void place(QLabel *l, int left, int top, bool bold = false)
{
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    l->move(left, top);
    // adjustSize comes after the font change, so a bold caption gets its wider size.
    l->adjustSize();
}

void setCaption(QLabel *l, const QString &caption)
{
    l->setText(caption);
    // Without adjustSize the label would keep the size it was placed with, and a longer caption
    // would be cut off.
    l->adjustSize();
}

} // namespace

TFInfo::TFInfo(QWidget *owner)
    : QDialog(owner)
    , Panel2(new QWidget(this))
    , Panel3(new QWidget(this))
    , Schliessen(new FlatButton(pictures::close(), QStringLiteral("Schließen"), 5, Panel2))
    , Label5(label(QStringLiteral("Version"), Panel3))
    , Label8(label(QStringLiteral("Kontakt"), Panel3))
    , LProdukt(label(QStringLiteral("Produkt:"), Panel3))
    , SProdukt(label(QString(), Panel3))
    , lVersion(label(QStringLiteral("Version:"), Panel3))
    , SVersion(label(QString(), Panel3))
    , Lbuild(label(QStringLiteral("Build:"), Panel3))
    , Sbuild(label(QString(), Panel3))
    , SName1(label(QString(), Panel3))
    , SName2(label(QString(), Panel3))
    , SAddr1(label(QString(), Panel3))
    , SAddr2(label(QString(), Panel3))
    , SAddr3(label(QString(), Panel3))
    , LTelefon(label(QStringLiteral("Telefon"), Panel3))
    , STelefon(label(QString(), Panel3))
    , LTelefax(label(QStringLiteral("Telefax"), Panel3))
    , STelefax(label(QString(), Panel3))
    , SLink(new FlatButton(pictures::web(), QString(), 2, Panel3))
    , SEmail(new FlatButton(pictures::mail(), QString(), 2, Panel3))
{
    // The dialog frees itself once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    SetUpDesign();
}

void TFInfo::SetUpDesign()
{
    setWindowTitle(QStringLiteral("Info"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(401, 233);
    platform::useFormFont(this);

    // The upper panel is 188 high and the button panel 45 below it, which together give the
    // dialog's 233.
    Panel3->setGeometry(0, 0, 401, 188);
    Panel2->setGeometry(0, 188, 401, 45);
    Schliessen->setGeometry(150, 6, 89, 33);
    Schliessen->setCursor(Qt::PointingHandCursor);

    // Shapes first, so that the captions lie on top of them.
    auto *shape2 = new Shape(QRect(0, 0, 401, 185), kBackground, Panel3);
    // The two white header cells overlap by one column at x 112, so their borders meet as a single
    // line.
    auto *shape1 = new Shape(QRect(0, 0, 113, 25), Qt::white, Panel3);
    auto *shape3 = new Shape(QRect(112, 0, 289, 25), Qt::white, Panel3);
    // A one-pixel black column at x 112, from y 24 to 185, divides the left and right halves below
    // the headers.
    auto *shape4 = new Shape(QRect(112, 24, 1, 161), Qt::black, Panel3);
    // Each lower puts the shape under all its siblings, so shape2, lowered last, ends at the
    // bottom, with shape1, shape3 and shape4 above it and every label above those.
    for (QWidget *shape : {shape4, shape3, shape1, shape2})
        shape->lower();

    place(Label5, 8, 6, true);
    place(Label8, 120, 6, true);
    place(LProdukt, 10, 32);
    place(SProdukt, 10, 48, true);
    place(lVersion, 10, 64);
    place(SVersion, 10, 80, true);
    place(Lbuild, 10, 96);
    place(Sbuild, 10, 112, true);
    place(SName1, 120, 32);
    place(SName2, 120, 48);
    place(SAddr1, 120, 64);
    place(SAddr2, 120, 80);
    place(SAddr3, 120, 96);
    place(LTelefon, 264, 32);
    place(STelefon, 304, 32);
    place(LTelefax, 264, 48);
    place(STelefax, 304, 48);
    // The 265-wide buttons reach x 385, inside the 401-wide panel.
    SLink->setGeometry(120, 114, 265, 25);
    SLink->setCursor(Qt::PointingHandCursor);
    SEmail->setGeometry(120, 144, 265, 25);
    SEmail->setCursor(Qt::PointingHandCursor);

    platform::bind(SEmail, &FlatButton::clicked, this, &TFInfo::SEmailClick);
    platform::bind(SLink, &FlatButton::clicked, this, &TFInfo::SLinkClick);
    platform::bind(Schliessen, &FlatButton::clicked, this, &TFInfo::SchliessenClick);
}

void TFInfo::PlaceOnDesktop()
{
    platform::centerOnScreen(this);
}

void TFInfo::Open(const QString &product, const QString &version)
{
    setCaption(SProdukt, product);
    setCaption(SVersion, version);
    setCaption(Sbuild, ProgramBuildDate());

    const ContactInfo contact = ReadContactInfo();
    setCaption(SName1, contact.name1);
    setCaption(SName2, contact.name2);
    setCaption(SAddr1, contact.addr1);
    setCaption(SAddr2, contact.addr2);
    setCaption(SAddr3, contact.addr3);
    setCaption(STelefon, contact.fon);
    setCaption(STelefax, contact.fax);
    // The addresses are the buttons' texts, and the click handlers read them back from there.
    SEmail->setText(contact.email);
    SLink->setText(contact.www);

    PlaceOnDesktop();
    // exec returns once the dialog is closed. Closing deletes it, so nothing should use it after
    // Open returns.
    exec();
}

void TFInfo::SEmailClick()
{
    // The subject is built from the captions as shown, the build date in the
    // dialog's form included. Whether a mail program opened is not looked at.
    const QString subject = ContactMailSubject(SProdukt->text(), SVersion->text(), Sbuild->text());
    // The address and subject are built into a mail URL by ContactMailUrl and passed to the
    // desktop as is.
    openOnDesktop(ContactMailUrl(SEmail->text(), subject));
}

void TFInfo::SLinkClick()
{
    openOnDesktop(ContactWebUrl(SLink->text()));
}

void TFInfo::SchliessenClick()
{
    // close() is not spontaneous, so closeEvent lets it through to QDialog.
    close();
}

void TFInfo::closeEvent(QCloseEvent *event)
{
    // The window system's close request (there is no close box, but Alt+F4
    // asks as well) is refused: "Schließen" is the only way out.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFInfo::keyPressEvent(QKeyEvent *event)
{
    // Escape would close a Qt dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace norvane::help
