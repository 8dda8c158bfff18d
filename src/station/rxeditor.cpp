#include "rxeditor.h"

#include "platform/altkeys.h"
#include "platform/codec.h"

#include <QFont>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>

namespace norvane::station {

namespace {

constexpr int LineNumberMargin = 0;
constexpr int BookmarkMargin = 1;
constexpr int BookmarkMask = 0x3ff;  // markers 0 to 9 are the bookmarks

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

} // namespace

// While the program changes the text, Scintilla sends no modification
// notifications: every notification costs time in proportion to the whole
// document (its receivers count characters from the start), which would make
// a long reception slow down line by line. Undo stays out of it too.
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
        m_editor.SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(SC_MODEVENTMASKALL));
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

    // Code page 0: every byte is a character of its own, nothing is decoded.
    SendScintilla(SCI_SETCODEPAGE, 0ul);
    setEolMode(EolWindows);
    setFont(monospace(QStringLiteral("Courier New"), 10));
    // No context menu, as in the window this editor stands in for.
    setContextMenuPolicy(Qt::PreventContextMenu);

    // In the 8-bit document the bytes 128 to 159 would be invisible controls.
    for (int c = 0x80; c < 0xa0; ++c) {
        const char byte[2] = {char(c), 0};
        SendScintilla(SCI_SETREPRESENTATION, byte, QByteArray("x" + QByteArray::number(c, 16).toUpper()).constData());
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

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int type, const char *, int, int, int, int, int, int, int) {
                if (type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))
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
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(lines.size()), lines.data());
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

QByteArrayView RxEditor::Text() const
{
    const auto length = qsizetype(SendScintilla(SCI_GETLENGTH));
    if (length == 0)
        return {};
    return {static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER)), length};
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
    const auto start = int(SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(*line)));
    const auto end = int(SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(*line)));
    setCursorPosition(*line, std::min(m_bookmarkColumns[number], end - start));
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
    QsciScintilla::keyPressEvent(event);
}

QByteArray RxEditor::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    QsciScintilla::fromMimeData(source, rectangular);
    return platform::encodeCp1252(source->text());
}

QMimeData *RxEditor::toMimeData(const QByteArray &text, bool rectangular) const
{
    QMimeData *data = QsciScintilla::toMimeData(text, rectangular);
    data->setText(platform::decodeCp1252(text));
    return data;
}

} // namespace norvane::station
