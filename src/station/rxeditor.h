#pragma once

#include <Qsci/qsciscintilla.h>

#include <QByteArrayView>
#include <QTimer>

#include <array>
#include <optional>

namespace norvane::station {

// The editor that holds a received NC program. The program's bytes are
// Windows-1252, like every text of the family, and are shown as such: "€"
// for 0x80, "ä" for 0xE4. The document holds them as UTF-8, since the
// editor draws an 8-bit document as Latin-1 only, which has no "€"; every
// byte has a character of its own there, so the bytes that come out are
// exactly the bytes that went in, NUL included. Control bytes and the five
// bytes that Windows-1252 leaves undefined show as symbols. What the
// operator types, composes or pastes must be Windows-1252 too: a text with
// a character that the code page lacks is refused whole. A key with Ctrl or
// Super is a command and types nothing, whatever its text.
//
// It keeps every line followed by CR LF, the form it is saved in: the
// operator's line breaks are CR LF too, and a last line that the operator
// typed gets its CR LF when the program appends lines after it.
//
// The program's own appends and clears are neither undoable nor edits:
// changed() is emitted only for what the operator does to the text (typing,
// deleting, cutting, pasting, undo and redo), as each change begins.
class RxEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit RxEditor(QWidget *parent = nullptr);
    ~RxEditor() override;

    // Appends whole lines of Windows-1252 bytes, each followed by CR LF.
    void AppendLines(QByteArrayView lines);
    // Empties the text, the undo history and the bookmarks.
    void ClearAll();

    // The text as Windows-1252 bytes.
    QByteArray Text() const;
    // The text as it is saved: Text(), unless the text holds a character
    // that Windows-1252 lacks, which Text() gives as "?". Then Error names
    // the line, and nothing is to be written.
    QByteArray SavedText() const;
    bool IsEmpty() const;

    // Bookmarks 0 to 9: setting one on the line that holds it removes it,
    // elsewhere moves it there; going to one puts the caret where it was set.
    void SetBookmark(int number);
    void GotoBookmark(int number);
    std::optional<int> BookmarkLine(int number) const;

    // Pastes as QScintilla does, but a copy of this editor's with its NUL
    // bytes, which QScintilla makes blanks. The editor's paste keys come
    // here too.
    void paste() override;

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class ProgramChange;

    // A copy of the text with the NUL bytes that Scintilla made blanks.
    QByteArray withNuls(const QByteArray &copied) const;

    void *m_wrapperDocument = nullptr;
    std::array<int, 10> m_bookmarkColumns{};
    // A reception appends many times a second; the text is repainted at
    // most once per tick of this timer.
    QTimer m_repaintPause;
};

} // namespace norvane::station
