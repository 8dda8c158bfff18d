#pragma once

#include <QAbstractButton>

namespace norvane::help {

// A flat button with a 16 x 16 picture at a fixed distance from its left
// edge and the caption 4 pixels after it; its edge shows only under the
// mouse. Like the speed buttons of the help and product windows it takes no
// focus, and its caption is drawn as it is, "&" included.
class FlatButton : public QAbstractButton
{
    Q_OBJECT

public:
    FlatButton(const QIcon &picture, const QString &caption, int margin, QWidget *parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_margin;
};

} // namespace norvane::help
