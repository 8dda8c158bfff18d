#pragma once

#include <Qsci/qsciscintilla.h>

#include <QByteArrayView>
#include <QTimer>

#include <array>
#include <optional>

namespace norvane::station {

// The editor that holds a received NC program. The document is the bytes
// as they came, 8-bit with no code page in between, so NUL and the bytes
// above 127 survive; control bytes show as symbols. It keeps every line
// followed by CR LF, the form it is saved in: the operator's line breaks are
// CR LF too, and a last line that the operator typed gets its CR LF when
// the program appends lines after it.
//
// The program's own appends and clears are neither undoable nor edits:
// changed() is emitted only for what the operator does to the text (typing,
// deleting, cutting, pasting, undo and redo).
class RxEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit RxEditor(QWidget *parent = nullptr);
    ~RxEditor() override;

    // Appends whole lines, each followed by CR LF.
    void AppendLines(QByteArrayView lines);
    // Empties the text, the undo history and the bookmarks.
    void ClearAll();

    // The document; valid until the next change of it.
    QByteArrayView Text() const;
    bool IsEmpty() const;

    // Bookmarks 0 to 9: setting one on the line that holds it removes it,
    // elsewhere moves it there; going to one puts the caret where it was set.
    void SetBookmark(int number);
    void GotoBookmark(int number);
    std::optional<int> BookmarkLine(int number) const;

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The clipboard speaks the family's code page.
    QByteArray fromMimeData(const QMimeData *source, bool &rectangular) const override;
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;

private:
    class ProgramChange;

    void *m_wrapperDocument = nullptr;
    std::array<int, 10> m_bookmarkColumns{};
    // A reception appends many times a second; the text is repainted at
    // most once per tick of this timer.
    QTimer m_repaintPause;
};

} // namespace norvane::station
