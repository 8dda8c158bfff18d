#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace norvane::help {

class FlatButton;
class THelpList;

// The full path of the help index file, set by TFHelp::SetTopic. It outlives
// the window, which exists only while it is open.
inline QString HelpFile;

// The help window: lists the titles of the help index and opens the
// document of an entry on the desktop, the PDF or, with the left Ctrl key,
// the Word document. "Schließen" with the left Ctrl key opens the help edit
// mode: the whole index text in an editor, "Speichern" and "Dir".
class TFHelp : public QDialog
{
    Q_OBJECT

public:
    explicit TFHelp(QWidget *owner);

    // Call before the window is shown: HelpFile becomes the topic's index file.
    void SetTopic(const QString &topic);

    // Opens the document of the editor's line index as the editor holds it
    // now, which in the help edit mode may no longer be the list's entry.
    void OpenHelpDocument(int index, bool word);

    // The index of the selected entry, -1 while none is.
    int SelectedIndex() const;

    void FormShow();
    void helplistClick();
    void helplistKeyPress(QChar key);
    void BCloseClick();
    void BSaveClick();
    void BDirClick();

    QWidget *const Panel1;
    THelpList *const helplist;
    QPlainTextEdit *const helpmemo;
    FlatButton *const BClose;
    QPushButton *const BSave;
    QPushButton *const BDir;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetUpDesign();
    // The editor's text with "\n" between its lines.
    QString MemoText() const;

    bool m_shownBefore = false;
};

// The help window while it is open.
inline TFHelp *FHelp = nullptr;

} // namespace norvane::help
