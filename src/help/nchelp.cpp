#include "nchelp.h"

#include "help/desktopopener.h"
#include "help/flatbutton.h"
#include "help/helpfiles.h"
#include "help/helpindex.h"
#include "help/helplist.h"
#include "help/helppictures.h"
#include "help/keystate.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/windowkit.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <utility>

namespace norvane::help {

TFHelp::TFHelp(QWidget *owner)
    : QDialog(owner)
    , Panel1(new QWidget(this))
    , helplist(new THelpList(Panel1))
    , helpmemo(new QPlainTextEdit(Panel1))
    , BClose(new FlatButton(pictures::close(), QStringLiteral("Schließen"), 5, Panel1))
    , BSave(new QPushButton(QStringLiteral("Speichern"), Panel1))
    , BDir(new QPushButton(QStringLiteral("Dir"), Panel1))
{
    SetUpDesign();
    // The left Ctrl key is followed from the window's creation on.
    LeftCtrlKey::instance();
}

void TFHelp::SetUpDesign()
{
    setWindowTitle(QStringLiteral("Hilfe"));
    // No title-bar buttons: "Schließen" closes the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(310, 339);
    platform::useFormFont(this);

    Panel1->setGeometry(0, 0, 310, 339);

    QFont listFont = font();
    listFont.setPixelSize(13);
    listFont.setBold(true);
    helplist->setFont(listFont);
    helplist->setGeometry(5, 8, 300, 289);

    helpmemo->setGeometry(8, 104, 297, 193);
    helpmemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    helpmemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    helpmemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    helpmemo->setTabChangesFocus(true);
    helpmemo->hide();

    BClose->setGeometry(112, 302, 89, 33);
    BSave->setGeometry(224, 304, 75, 25);
    BSave->hide();
    BDir->setGeometry(16, 304, 75, 25);
    BDir->hide();

    platform::bind(helplist, &THelpList::DblClick, this, &TFHelp::helplistClick);
    connect(helplist, &THelpList::KeyPress, this,
            [this](QChar key) { platform::guarded([this, key] { helplistKeyPress(key); }); });
    platform::bind(BClose, &FlatButton::clicked, this, &TFHelp::BCloseClick);
    platform::bind(BSave, &QPushButton::clicked, this, &TFHelp::BSaveClick);
    platform::bind(BDir, &QPushButton::clicked, this, &TFHelp::BDirClick);
}

void TFHelp::SetTopic(const QString &topic)
{
    HelpFile = HelpFilePath(topic);
}

void TFHelp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The list is filled once per window.
    if (std::exchange(m_shownBefore, true))
        return;
    platform::guarded([this] { FormShow(); });
}

void TFHelp::keyPressEvent(QKeyEvent *event)
{
    // Escape would close a Qt dialog; this window closes by "Schließen" only.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFHelp::FormShow()
{
    helpmemo->setPlainText(ReadHelpIndex(HelpFile));
    for (const QString &line : SplitHelpIndexLines(MemoText()))
        helplist->addItem(ParseHelpIndexLine(line).HelpTitle);
}

QString TFHelp::MemoText() const
{
    QStringList lines;
    for (QTextBlock block = helpmemo->document()->firstBlock(); block.isValid(); block = block.next())
        lines << block.text();
    QString text = lines.join(QLatin1Char('\n'));
    // Shift+Enter breaks a line inside a block; the file has only one kind
    // of line break.
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

int TFHelp::SelectedIndex() const
{
    const QList<QListWidgetItem *> selected = helplist->selectedItems();
    return selected.isEmpty() ? -1 : helplist->row(selected.first());
}

void TFHelp::OpenHelpDocument(int index, bool word)
{
    const QStringList lines = SplitHelpIndexLines(MemoText());
    const QString line = index >= 0 && index < lines.size() ? lines[index] : QString();
    // Whether the desktop could open it is not looked at: a missing document
    // brings no message of the program's own.
    if (const std::optional<QString> document = PrepareHelpDocument(line, word))
        openOnDesktop(QUrl::fromLocalFile(*document));
}

void TFHelp::helplistClick()
{
    OpenHelpDocument(SelectedIndex(), IsKeyDown(VK_LCONTROL));
}

void TFHelp::helplistKeyPress(QChar key)
{
    if (key == QChar(13))
        OpenHelpDocument(SelectedIndex(), false);
}

void TFHelp::BCloseClick()
{
    if (!IsKeyDown(VK_LCONTROL)) {
        accept();
        return;
    }
    helpmemo->show();
    BSave->show();
    BDir->show();
}

void TFHelp::BSaveClick()
{
    // The list keeps the titles it was filled with; documents are looked up
    // in the saved text.
    WriteHelpIndex(HelpFile, MemoText());
    helpmemo->hide();
    BSave->hide();
}

void TFHelp::BDirClick()
{
    const QString directory = HelpDirectory();
    if (!openOnDesktop(QUrl::fromLocalFile(directory)))
        throw Error(QStringLiteral("Cannot open %1 in the file manager").arg(directory));
}

} // namespace norvane::help
