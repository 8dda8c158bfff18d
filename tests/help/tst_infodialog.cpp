/*
 * Drives the TFInfo product information dialog through a hook that runs once the dialog is shown
 * modally. It checks the texts, size, colours and close behaviour, and the mail and web URLs the
 * dialog hands to a recording opener. It then tests the contact-file reader and the helpers for
 * the mail subject, mail URL, web URL and build date on their own. Each test points NORVANE_DIR at
 * a fresh scratch directory, so the contact file comes only from what that test writes there. init
 * creates the directory, the environment guard and the opener, and cleanup tears them down in the
 * reverse order.
 */
#include "help/contactinfo.h"
#include "help/flatbutton.h"
#include "help/ncinfo.h"
#include "help/productinfo.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "recordingopener.h"
#include "support/envguard.h"
#include "support/modal.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QUrlQuery>
#include <QSpontaneKeyEvent>
#include <QtTest>

using namespace norvane;
using namespace norvane::help;

namespace {

// Windows-1252, the keys in another order than the dialog reads them.
const QByteArray kContact = "[contact]\r\n"
                            "www=www.muster.example\r\n"
                            "email=info@muster.example\r\n"
                            "name1=Muster & S\xf6hne GmbH\r\n"
                            "name2=Vertrieb\r\n"
                            "addr1=Hauptstra\xdf" "e 1\r\n"
                            "addr2=12345 Musterstadt\r\n"
                            "addr3=Deutschland\r\n"
                            "fon=01234 5678-0\r\n"
                            "fax=01234 5678-99\r\n";

// What the dialog showed and did while it was open.
struct Seen
{
    QMap<QString, QString> captions;  // by component name
    QSize size;
    QString title;
    QColor background;
    QColor headerCell;
    bool stayedOpen = false;  // after Escape and the window system's close
};

// Opens the product information and, once it is shown, notes what it shows,
// clicks the mail and web buttons, tries the other ways out and closes it
// with "Schließen".
Seen openInfo(QPointer<TFInfo> &info)
{
    // Filled inside the hook and returned only after Open has come back, so every field holds what
    // the dialog showed before Schließen closed it.
    Seen seen;
    // The hook is registered before Open because Open shows the dialog modally and returns only
    // once it has been closed. The hook itself is what closes it.
    test::whenModalShown([&seen](QWidget *modal) {
        auto *dialog = qobject_cast<TFInfo *>(modal);
        // A modal window of any other type is closed at once so it cannot hold up the test. seen
        // then keeps its defaults, and the comparisons fail.
        if (!dialog) {
            modal->close();
            return;
        }
        // Labels are keyed by the object names that newInfo gave them, so the map can be compared
        // with the test's table as a whole.
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            seen.captions[label->objectName()] = label->text();
        // The three buttons are not QLabels, so their texts are read through the members and
        // stored under fixed keys taken from the expected table.
        seen.captions[QStringLiteral("Schliessen")] = dialog->Schliessen->text();
        seen.captions[QStringLiteral("SLink")] = dialog->SLink->text();
        seen.captions[QStringLiteral("SEmail")] = dialog->SEmail->text();
        seen.size = dialog->size();
        seen.title = dialog->windowTitle();
        // The dialog is rendered into an image, and two fixed points of it are sampled: one for
        // the body background and one for the header cell.
        const QImage image = dialog->grab().toImage();
        seen.background = image.pixelColor(60, 160);
        seen.headerCell = image.pixelColor(60, 3);

        // Both Escape and a close event marked spontaneous must leave the dialog up. stayedOpen is
        // true only if the dialog is still visible and the close event was not accepted.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCloseEvent windowSystemClose;  // Alt+F4
        QSpontaneKeyEvent::setSpontaneous(&windowSystemClose);
        qApp->notify(dialog, &windowSystemClose);  // sendEvent would make it non-spontaneous
        seen.stayedOpen = dialog->isVisible() && !windowSystemClose.isAccepted();

        // Mail is clicked before web, so the opener records the mailto URL at index 0 and the http
        // URL at index 1. Schliessen comes last because it ends the modal run.
        dialog->SEmail->click();
        dialog->SLink->click();
        dialog->Schliessen->click();
    });
    // The product and version passed here reappear in SProdukt, SVersion and the mail subject.
    info->Open(QStringLiteral("Norvane"), QStringLiteral("2.1"));
    return seen;
}

} // namespace

class TstInfoDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::ScratchDir> m_dir;
    std::unique_ptr<test::EnvGuard> m_programDir;
    std::unique_ptr<test::RecordingOpener> m_opener;

    // The components that show text get their names for the test's table.
    static QPointer<TFInfo> newInfo()
    {
        // The dialog has no parent and is held in a QPointer, which becomes null when the dialog
        // deletes itself. showsProductAndContact checks exactly that after Open.
        QPointer<TFInfo> info = new TFInfo(nullptr);
        const QList<std::pair<QLabel *, const char *>> labels = {
            {info->Label5, "Label5"},   {info->Label8, "Label8"},     {info->LProdukt, "LProdukt"},
            {info->SProdukt, "SProdukt"}, {info->lVersion, "lVersion"}, {info->SVersion, "SVersion"},
            {info->Lbuild, "Lbuild"},   {info->Sbuild, "Sbuild"},     {info->SName1, "SName1"},
            {info->SName2, "SName2"},   {info->SAddr1, "SAddr1"},     {info->SAddr2, "SAddr2"},
            {info->SAddr3, "SAddr3"},   {info->LTelefon, "LTelefon"}, {info->STelefon, "STelefon"},
            {info->LTelefax, "LTelefax"}, {info->STelefax, "STelefax"},
        };
        for (const auto &[label, name] : labels)
            label->setObjectName(QLatin1String(name));
        return info;
    }

    static QString buildDate()
    {
        // Expected build text: the modification date of the test executable, formatted
        // day/month/year, with each '/' replaced by the system separator. For example, 5 January
        // 2004 with '.' gives 05.01.2004.
        const QDateTime modified = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
        return modified.date().toString(QStringLiteral("dd/MM/yyyy")).replace(QLatin1Char('/'), SystemDateSeparator());
    }

private slots:
    void initTestCase() { platform::setApplicationTitle(QStringLiteral("Norvane")); }

    void init()
    {
        m_dir = std::make_unique<test::ScratchDir>();
        // The guard sets NORVANE_DIR to the scratch folder, which is where these tests write
        // contact.ini for the reader to find.
        m_programDir = std::make_unique<test::EnvGuard>("NORVANE_DIR", m_dir->path().toLocal8Bit());
        // Collects, in opened, every URL the dialog asks to open, in the order asked.
        m_opener = std::make_unique<test::RecordingOpener>();
    }

    void cleanup()
    {
        m_opener.reset();
        m_programDir.reset();
        m_dir.reset();
    }

    void showsProductAndContact()
    {
        // The contact file must exist before Open; its keys are in a different order from the one
        // the dialog reads them in.
        m_dir->write("contact.ini", kContact);
        QPointer<TFInfo> info = newInfo();
        const Seen seen = openInfo(info);
        // After Schließen the dialog deleted itself, which nulled the QPointer.
        QVERIFY(info.isNull());  // freed itself
        QVERIFY(seen.stayedOpen);

        QCOMPARE(seen.title, QStringLiteral("Info"));
        QCOMPARE(seen.size, QSize(401, 233));
        QCOMPARE(seen.background, QColor(218, 228, 241));
        QCOMPARE(seen.headerCell, QColor(Qt::white));
        const QMap<QString, QString> expected = {
            {"Label5", "Version"},
            {"Label8", "Kontakt"},
            {"LProdukt", "Produkt:"},
            {"SProdukt", "Norvane"},
            {"lVersion", "Version:"},
            {"SVersion", "2.1"},
            {"Lbuild", "Build:"},
            {"Sbuild", buildDate()},
            {"SName1", "Muster & Söhne GmbH"},
            {"SName2", "Vertrieb"},
            {"SAddr1", "Hauptstraße 1"},
            {"SAddr2", "12345 Musterstadt"},
            {"SAddr3", "Deutschland"},
            {"LTelefon", "Telefon"},
            {"STelefon", "01234 5678-0"},
            {"LTelefax", "Telefax"},
            {"STelefax", "01234 5678-99"},
            {"Schliessen", "Schließen"},
            {"SLink", "www.muster.example"},
            {"SEmail", "info@muster.example"},
        };
        QCOMPARE(seen.captions, expected);

        // With the build date 15.12.2004 the subject reads "Kontakt Norvane (Version:
        // 2.1-15.12.2004)".
        const QString subject = "Kontakt Norvane (Version: 2.1-" + buildDate() + ")";
        QCOMPARE(m_opener->opened.size(), 2);
        QCOMPARE(m_opener->opened[0], ContactMailUrl(QStringLiteral("info@muster.example"), subject));
        // Decoding the query back must give the subject unchanged, whatever characters the build
        // date holds.
        QCOMPARE(QUrlQuery(m_opener->opened[0]).queryItemValue("subject", QUrl::FullyDecoded), subject);
        QCOMPARE(m_opener->opened[1].toString(QUrl::FullyEncoded), QStringLiteral("http://www.muster.example"));
    }

    // As copied from a DOS station, and as Windows and Linux editors save it.
    void contactFileAsCopiedAndSaved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        // The same text re-encoded as UTF-8. The three rows cover the original Windows-1252 bytes
        // under an upper-case name, plain UTF-8, and UTF-8 with a byte order mark under a
        // mixed-case name, so the reader must accept all of these.
        const QByteArray utf8 = platform::decodeCp1252(kContact).toUtf8();
        QTest::newRow("name in capitals") << "CONTACT.INI" << kContact;
        QTest::newRow("utf-8") << "contact.ini" << utf8;
        QTest::newRow("utf-8 with mark") << "Contact.ini" << "\xEF\xBB\xBF" + utf8;
    }
    void contactFileAsCopiedAndSaved()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        m_dir->write(name, contents);
        const ContactInfo contact = ReadContactInfo();
        QCOMPARE(contact.name1, QStringLiteral("Muster & Söhne GmbH"));
        QCOMPARE(contact.addr1, QStringLiteral("Hauptstraße 1"));
        QCOMPARE(contact.www, QStringLiteral("www.muster.example"));
    }

    void withoutContactFile()
    {
        QPointer<TFInfo> info = newInfo();
        const Seen seen = openInfo(info);
        // Without contact.ini every contact field is empty, while the product and build come from
        // the program as before.
        for (const char *name : {"SName1", "SName2", "SAddr1", "SAddr2", "SAddr3", "STelefon", "STelefax", "SLink", "SEmail"})
            QVERIFY2(seen.captions.value(QLatin1String(name)).isEmpty(), name);
        QCOMPARE(seen.captions.value("SProdukt"), QStringLiteral("Norvane"));
        QCOMPARE(seen.captions.value("Sbuild"), buildDate());

        QCOMPARE(m_opener->opened.size(), 2);
        // An empty address leaves the mailto path empty, so the query follows the scheme directly.
        QVERIFY(m_opener->opened[0].toString(QUrl::FullyEncoded).startsWith(QStringLiteral("mailto:?subject=Kontakt%20Norvane")));
        QCOMPARE(m_opener->opened[1].toString(QUrl::FullyEncoded), QStringLiteral("http://"));
    }

    void mailUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("url");

        QTest::newRow("plain")
                << "info@muster.example" << "Norvane"
                << "mailto:info@muster.example?subject=Kontakt%20Norvane%20%28Version%3A%202.1-15.12.2004%29&Body=";
        QTest::newRow("no address")
                << "" << "Norvane" << "mailto:?subject=Kontakt%20Norvane%20%28Version%3A%202.1-15.12.2004%29&Body=";
        // The address's '?', '=' and ',' are percent-encoded in the path, so they cannot start a
        // query or add a cc.
        QTest::newRow("address cannot add a header or recipient")
                << "a@b.example?cc=c@d.example,e@f.example" << "Norvane"
                << "mailto:a@b.example%3Fcc%3Dc@d.example%2Ce@f.example"
                   "?subject=Kontakt%20Norvane%20%28Version%3A%202.1-15.12.2004%29&Body=";
        // The '&' and '@' in the product are encoded inside the subject value, so no bcc item
        // appears.
        QTest::newRow("subject cannot add a header")
                << "info@muster.example" << "N&bcc=x@y.example"
                << "mailto:info@muster.example?subject=Kontakt%20N%26bcc%3Dx%40y.example%20%28Version%3A%202.1-15.12.2004%29&Body=";
        // Non-ASCII characters in the address are percent-encoded as UTF-8.
        QTest::newRow("umlaut")
                << "m\u00fcller@muster.example" << "Norvane"
                << "mailto:m%C3%BCller@muster.example?subject=Kontakt%20Norvane%20%28Version%3A%202.1-15.12.2004%29&Body=";
    }

    void mailUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, product);
        QFETCH(QString, url);

        const QString subject = ContactMailSubject(product, QStringLiteral("2.1"), QStringLiteral("15.12.2004"));
        QCOMPARE(subject, "Kontakt " + product + " (Version: 2.1-15.12.2004)");
        const QUrl mail = ContactMailUrl(address, subject);
        QCOMPARE(mail.toString(QUrl::FullyEncoded), url);
        // What the mail program reads back.
        const QUrlQuery query(mail);
        // Exactly subject and Body: nothing from the address or product became a query item of its
        // own.
        QCOMPARE(query.queryItems().size(), 2);
        QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded), subject);
        // The path decodes back to the address exactly as it was given.
        QCOMPARE(mail.path(QUrl::FullyDecoded), address);
    }

    void webUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("url");

        QTest::newRow("plain") << "www.muster.example" << "http://www.muster.example";
        // A blank in the path becomes %20.
        QTest::newRow("blank in the path") << "www.muster.example/a b" << "http://www.muster.example/a%20b";
        // No scheme is taken off: the empty port of "http:" drops out in the
        // URL's normal form, as a browser reads it too.
        QTest::newRow("scheme given twice") << "http://www.muster.example" << "http://http//www.muster.example";
    }

    void webUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, url);
        QCOMPARE(ContactWebUrl(address).toString(QUrl::FullyEncoded), url);
    }

    void buildDateText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");

        // The date is always day, month, year with two-digit day and month; only the separator
        // follows the locale.
        QTest::newRow("German") << "de_DE" << "05.01.2004";
        QTest::newRow("US") << "en_US" << "05/01/2004";
        QTest::newRow("Dutch") << "nl_NL" << "05-01-2004";
        // The C locale's short format yields no separator, and the expected text uses '/'.
        QTest::newRow("C: no separator in the format") << "C" << "05/01/2004";
    }

    void buildDateText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(ShortDateText(QDate(2004, 1, 5), SystemDateSeparator(QLocale(locale))), text);
    }
};

QTEST_MAIN(TstInfoDialog)
#include "tst_infodialog.moc"
