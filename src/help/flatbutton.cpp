/*
 * Paints a button whose edge shows when hovered, with a picture and a caption, and sizes it to fit
 * both.
 */
#include "flatbutton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>

namespace norvane::help {

namespace {

constexpr int kPicture = 16;
constexpr int kSpacing = 4;

} // namespace

FlatButton::FlatButton(const QIcon &picture, const QString &caption, int margin, QWidget *parent)
    : QAbstractButton(parent)
    , m_margin(margin)
{
    setIcon(picture);
    setIconSize(QSize(kPicture, kPicture));
    setText(caption);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

QSize FlatButton::sizeHint() const
{
    // Margin on both sides plus picture, gap and caption width: a margin of 4 with a 60-pixel
    // caption gives 88 by 24.
    return QSize(m_margin + kPicture + kSpacing + fontMetrics().horizontalAdvance(text()) + m_margin,
                 kPicture + 2 * m_margin);
}

void FlatButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool down = isDown() || isChecked();
    // The panel is drawn only when the button is pressed or checked, or hovered while enabled;
    // otherwise it has no edge.
    if (down || (underMouse() && isEnabled())) {
        QStyleOptionToolButton panel;
        panel.initFrom(this);
        panel.state |= QStyle::State_AutoRaise | (down ? QStyle::State_Sunken : QStyle::State_Raised);
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &panel, &p, this);
    }

    // The picture and caption move with the pressed button, as a speed
    // button's do.
    const int shift = down ? 1 : 0;
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    // The picture is centered vertically whatever the button's height.
    const QPoint picture(m_margin + shift, (height() - kPicture) / 2 + shift);
    icon().paint(&p, QRect(picture, QSize(kPicture, kPicture)), Qt::AlignCenter, mode);

    const int left = m_margin + kPicture + kSpacing + shift;
    // The caption box runs from after the picture to the right edge and is as tall as the button,
    // so the caption is centered vertically too.
    const QRect captionRect(left, shift, width() - left, height());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace norvane::help
