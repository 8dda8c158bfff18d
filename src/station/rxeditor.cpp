#include "rxeditor.h"

#include "platform/altkeys.h"
#include "platform/codec.h"
#include "platform/error.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFont>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>
#include <utility>

namespace norvane::station {

namespace {

constexpr int LineNumberMargin = 0;
constexpr int BookmarkMargin = 1;
constexpr int BookmarkMask = 0x3ff;  // markers 0 to 9 are the bookmarks

// A copy's text as the document holds it, NUL bytes included. The text that
// other programs read keeps Scintilla's blanks in their place, since they
// might end the text at a NUL.
const QString ExactCopy = QStringLiteral("application/x-norvane-exact-copy");

// The modification notifications the editor asks for: only those that come
// before a change. The editor answers every notification of a change done
// (inserted or deleted text) by counting the characters from the start of
// the document up to it, for its accessibility interface; at the end of a
// million lines that is a third of a second a keystroke. The notifications
// before a change cost nothing, and there is one for every change, the
// operator's undo and redo included.
constexpr unsigned long BeforeChanges =
    QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE;

QFont monospace(const QString &family, qreal points)
{
    QFont font(family);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(points);
    return font;
}

// The digit of a bookmark key. Shift makes symbols of the digit keys on
// most layouts; the key's position (X11 and Wayland key codes 10 to 19)
// still tells the digit.
int bookmarkDigit(const QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    const quint32 code = event->nativeScanCode();
    if (code >= 10 && code <= 19)
        return int(code - 9) % 10;
    return -1;
}

// The editor's accessibility interface counts the characters from the
// start of the document up to the caret whenever the caret moves or the
// view is updated, as soon as anything has asked for it (the first focus
// does): a third of a second a keystroke at the end of a million lines. The
// received program gets a plain one instead, without the text.
QAccessibleInterface *plainAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(RxEditor::staticMetaObject.className()))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::EditableText);
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Typed or composed text that the received program cannot hold.
bool refused(const QString &text)
{
    if (platform::holdsOnlyCp1252(text))
        return false;
    QApplication::beep();
    return true;
}

// The line ends of a text to insert as Scintilla makes them when it pastes:
// each CR, LF and CR LF becomes the editor's CR LF.
QByteArray withCrLf(QByteArrayView text)
{
    QByteArray lines;
    lines.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            lines += c;
            continue;
        }
        lines += "\r\n";
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return lines;
}

// A drag that carries files or links, as a file manager's does: the editor
// inserts nothing of it, and says so, for a source that is told a move was
// taken deletes the file it moved. QScintilla would take it and insert
// nothing.
bool refusedDrop(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return false;
    event->ignore();
    return true;
}

// Ctrl and Super make a key a command, which types nothing whatever text the
// layout gives it: Ctrl+F gives "а" under a Russian layout, and AltGr held
// as well gives Greek letters and arrows. The Ctrl of a Ctrl+Alt that
// stands for AltGr is no command.
bool isCommandKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::MetaModifier)
        return true;
    if (!(modifiers & Qt::ControlModifier))
        return false;
    return !(modifiers & Qt::AltModifier) || platform::altUse(event) != platform::AltUse::AltGr;
}

} // namespace

// While the program changes the text, Scintilla sends no modification
// notifications: the program's changes are no edits of the operator's.
// Undo stays out of it too.
class RxEditor::ProgramChange
{
public:
    explicit ProgramChange(RxEditor &editor)
        : m_editor(editor)
    {
        m_editor.SendScintilla(SCI_SETMODEVENTMASK, 0ul);
        m_editor.SendScintilla(SCI_SETUNDOCOLLECTION, 0ul);
    }
    ~ProgramChange()
    {
        m_editor.SendScintilla(SCI_SETUNDOCOLLECTION, 1ul);
        m_editor.SendScintilla(SCI_SETMODEVENTMASK, BeforeChanges);
    }
    ProgramChange(const ProgramChange &) = delete;
    ProgramChange &operator=(const ProgramChange &) = delete;

private:
    RxEditor &m_editor;
};

RxEditor::RxEditor(QWidget *parent)
    : QsciScintilla(parent)
{
    // The text has no styles, so it gets a document without style bytes:
    // half the memory, and half the copying each time a long reception
    // makes the document grow. The wrapper's own document is kept alive
    // until the end, since QsciScintilla keeps a pointer to it.
    m_wrapperDocument = SendScintillaPtrResult(SCI_GETDOCPOINTER);
    SendScintilla(SCI_ADDREFDOCUMENT, 0ul, m_wrapperDocument);
    auto *document = reinterpret_cast<void *>(
        SendScintilla(SCI_CREATEDOCUMENT, 0ul, static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE)));
    SendScintilla(SCI_SETDOCPOINTER, 0ul, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0ul, document);

    SendScintilla(SCI_SETCODEPAGE, static_cast<unsigned long>(SC_CP_UTF8));
    setEolMode(EolWindows);
    setFont(monospace(QStringLiteral("Courier New"), 10));
    // No context menu, as in the window this editor stands in for.
    setContextMenuPolicy(Qt::PreventContextMenu);

    // The bytes that Windows-1252 leaves undefined are kept as the control
    // characters of the same value, and show as their code: "x81".
    for (const char16_t c : {0x81, 0x8d, 0x8f, 0x90, 0x9d}) {
        const QByteArray character = QString(QChar(c)).toUtf8();
        SendScintilla(SCI_SETREPRESENTATION, character.constData(),
                      QByteArray("x" + QByteArray::number(int(c), 16).toUpper()).constData());
    }

    setMarginsFont(monospace(QStringLiteral("Terminal"), 8));
    setMarginType(LineNumberMargin, NumberMargin);
    setMarginLineNumbers(LineNumberMargin, true);
    setMarginWidth(LineNumberMargin, QStringLiteral("_99999"));
    setMarginType(BookmarkMargin, SymbolMargin);
    setMarginWidth(BookmarkMargin, 14);
    setMarginMarkerMask(BookmarkMargin, BookmarkMask);
    for (int n = 0; n < 10; ++n)
        markerDefine(char('0' + n), n);

    m_repaintPause.setSingleShot(true);
    m_repaintPause.setInterval(50);
    connect(&m_repaintPause, &QTimer::timeout, this, [this] { viewport()->setUpdatesEnabled(true); });

    // Asked before the editor's own factory, which was installed first.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(plainAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);

    SendScintilla(SCI_SETMODEVENTMASK, BeforeChanges);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int type, const char *, int, int, int, int, int, int, int) {
                if (type & BeforeChanges)
                    emit changed();
            });
}

RxEditor::~RxEditor()
{
    SendScintilla(SCI_RELEASEDOCUMENT, 0ul, m_wrapperDocument);
}

void RxEditor::AppendLines(QByteArrayView lines)
{
    if (lines.isEmpty())
        return;
    // Laying out and painting the visible lines costs more than appending
    // a block, and blocks come up to a thousand times a second.
    if (!m_repaintPause.isActive()) {
        viewport()->setUpdatesEnabled(false);
        m_repaintPause.start();
    }
    ProgramChange quiet(*this);
    // A last line that the operator typed is a line of its own: it gets the
    // CR LF that it would get when saved, instead of running into the next
    // received line.
    const auto length = static_cast<unsigned long>(SendScintilla(SCI_GETLENGTH));
    const auto charAt = [this](unsigned long position) { return SendScintilla(SCI_GETCHARAT, position); };
    if (length > 0 && (length < 2 || charAt(length - 2) != '\r' || charAt(length - 1) != '\n'))
        SendScintilla(SCI_APPENDTEXT, 2ul, "\r\n");
    if (isAscii(lines)) {
        SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(lines.size()), lines.data());
        return;
    }
    const QByteArray text = platform::decodeCp1252(lines).toUtf8();
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.constData());
}

void RxEditor::ClearAll()
{
    {
        ProgramChange quiet(*this);
        SendScintilla(SCI_CLEARALL);
        SendScintilla(SCI_MARKERDELETEALL, -1);
    }
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    m_bookmarkColumns.fill(0);
}

QByteArray RxEditor::Text() const
{
    const auto length = qsizetype(SendScintilla(SCI_GETLENGTH));
    if (length == 0)
        return {};
    const QByteArrayView document(static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER)),
                                  length);
    if (isAscii(document))
        return document.toByteArray();
    return platform::encodeCp1252(QString::fromUtf8(document));
}

QByteArray RxEditor::SavedText() const
{
    QByteArray bytes = Text();
    if (!bytes.contains('?'))
        return bytes;
    const auto length = qsizetype(SendScintilla(SCI_GETLENGTH));
    const QString text =
        QString::fromUtf8(static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER)), length);
    const auto foreign = std::find_if_not(text.cbegin(), text.cend(), [](QChar c) { return platform::isCp1252(c); });
    if (foreign == text.cend())
        return bytes;
    const qsizetype index = foreign - text.cbegin();
    const QString character = text.mid(index, foreign->isHighSurrogate() ? 2 : 1);
    const auto position = static_cast<unsigned long>(QStringView(text).left(index).toUtf8().size());
    const long line = SendScintilla(SCI_LINEFROMPOSITION, position) + 1;
    throw Error(QStringLiteral("Nicht gespeichert: Zeile %1 enthält „%2“, ein Zeichen, "
                               "das es in Windows-1252 nicht gibt.")
                    .arg(line)
                    .arg(character));
}

bool RxEditor::IsEmpty() const
{
    return SendScintilla(SCI_GETLENGTH) == 0;
}

void RxEditor::SetBookmark(int number)
{
    if (number < 0 || number > 9)
        return;
    int line = 0;
    int column = 0;
    getCursorPosition(&line, &column);
    const bool here = (markersAtLine(line) & (1u << number)) != 0;
    markerDeleteAll(number);
    if (here)
        return;
    markerAdd(line, number);
    m_bookmarkColumns[number] = column;
}

void RxEditor::GotoBookmark(int number)
{
    const std::optional<int> line = BookmarkLine(number);
    if (!line)
        return;
    const auto end = int(SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(*line)));
    int endLine = 0;
    int endColumn = 0;
    lineIndexFromPosition(end, &endLine, &endColumn);
    setCursorPosition(*line, std::min(m_bookmarkColumns[number], endColumn));
    ensureCursorVisible();
}

std::optional<int> RxEditor::BookmarkLine(int number) const
{
    if (number < 0 || number > 9)
        return std::nullopt;
    const auto line = int(SendScintilla(SCI_MARKERNEXT, 0ul, long(1u << number)));
    if (line < 0)
        return std::nullopt;
    return line;
}

void RxEditor::paste()
{
    const QMimeData *source = QApplication::clipboard()->mimeData();
    if (!source || !canInsertFromMimeData(source))
        return;
    bool rectangular = false;
    const QByteArray text = fromMimeData(source, rectangular);
    // A column is Scintilla's to place line by line, with blanks for NULs.
    if (rectangular) {
        QsciScintilla::paste();
        return;
    }
    // This editor's own copy has its NULs beside the text, taken only as the
    // same text with NULs for blanks.
    const QByteArray exact = source->data(ExactCopy);
    const bool withNulBytes = QByteArray(exact).replace('\0', ' ') == text;
    const QByteArray lines = withCrLf(withNulBytes ? exact : text);
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_REPLACESEL, "");
    SendScintilla(SCI_ADDTEXT, static_cast<unsigned long>(lines.size()), lines.constData());
    SendScintilla(SCI_ENDUNDOACTION);
    SendScintilla(SCI_SCROLLCARET);
}

void RxEditor::keyPressEvent(QKeyEvent *event)
{
    // Alt with a character is the window's (mnemonics, menus); QScintilla
    // would type it. AltGr types; Alt with an editing key keeps its meaning.
    if (platform::isAltCharacter(*event)) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (const int digit = bookmarkDigit(event); digit >= 0) {
            if (modifiers & Qt::ShiftModifier)
                SetBookmark(digit);
            else
                GotoBookmark(digit);
            event->accept();
            return;
        }
    }
    const Qt::KeyboardModifiers commandModifiers =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (const QsciCommand *command = standardCommands()->boundTo(event->key() | commandModifiers.toInt());
        command && command->command() == QsciCommand::Paste) {
        paste();
        event->accept();
        return;
    }
    if (isCommandKey(*event)) {
        // The editor's commands go by the key alone (Ctrl+C copies whatever
        // character the layout gives the key); without its text, a key that
        // is no command does nothing.
        QKeyEvent withoutText(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                              event->nativeVirtualKey(), event->nativeModifiers(), QString(), event->isAutoRepeat(),
                              event->count());
        QsciScintilla::keyPressEvent(&withoutText);
        event->setAccepted(withoutText.isAccepted());
        return;
    }
    if (refused(event->text())) {
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

void RxEditor::inputMethodEvent(QInputMethodEvent *event)
{
    // What the input method shows while the operator composes stands in the
    // text until the next event; it must be Windows-1252 as well.
    const bool preeditShown = platform::holdsOnlyCp1252(event->preeditString());
    const bool committed = !refused(event->commitString());
    if (preeditShown && committed) {
        QsciScintilla::inputMethodEvent(event);
        return;
    }
    // A composition refused ends without its text.
    QInputMethodEvent allowed(preeditShown ? event->preeditString() : QString(),
                              preeditShown ? event->attributes() : QList<QInputMethodEvent::Attribute>());
    if (committed)
        allowed.setCommitString(event->commitString(), event->replacementStart(), event->replacementLength());
    QsciScintilla::inputMethodEvent(&allowed);
    event->accept();
}

// Scintilla hands a copy over with each NUL made a blank. For this editor's
// paste, the copy of the selection, or of the lines that it touches (line
// copy and cut), is taken from the document again. (A drop is QScintilla's,
// which would end the text at a NUL.)
QMimeData *RxEditor::toMimeData(const QByteArray &text, bool rectangular) const
{
    QMimeData *copy = QsciScintilla::toMimeData(text, rectangular);
    if (const QByteArray exact = withNuls(text); exact != text)
        copy->setData(ExactCopy, exact);
    return copy;
}

QByteArray RxEditor::withNuls(const QByteArray &copied) const
{
    if (!copied.contains(' '))
        return copied;
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    const auto lineStart = [this](long position, long next) {
        const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
        return SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + next));
    };
    for (const auto &[from, to] : {std::pair(start, end), std::pair(lineStart(start, 0), lineStart(end, 1))}) {
        if (to - from != copied.size())
            continue;
        QByteArray original(copied.size() + 1, Qt::Uninitialized);  // and the NUL that ends it
        SendScintilla(SCI_GETTEXTRANGE, from, to, original.data());
        original.chop(1);
        if (QByteArray(original).replace('\0', ' ') == copied)
            return original;
    }
    return copied;
}

// Pasting and dropping are refused as typing is; nothing to beep about
// while a drag merely passes over the editor.
bool RxEditor::canInsertFromMimeData(const QMimeData *source) const
{
    return QsciScintilla::canInsertFromMimeData(source) && platform::holdsOnlyCp1252(source->text());
}

void RxEditor::dragEnterEvent(QDragEnterEvent *event)
{
    if (!refusedDrop(event))
        QsciScintilla::dragEnterEvent(event);
}

void RxEditor::dragMoveEvent(QDragMoveEvent *event)
{
    if (!refusedDrop(event))
        QsciScintilla::dragMoveEvent(event);
}

void RxEditor::dropEvent(QDropEvent *event)
{
    if (!refusedDrop(event))
        QsciScintilla::dropEvent(event);
}

} // namespace norvane::station
