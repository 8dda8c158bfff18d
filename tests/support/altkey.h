#pragma once

#include <QApplication>
#include <QtTest>

namespace norvane::test {

// Alt+key as the window system delivers it: Alt goes down, the key comes
// with Alt held, Alt goes up; each to the widget that has the keyboard then.
inline void pressAlt(Qt::Key key, Qt::KeyboardModifiers more = Qt::NoModifier)
{
    auto target = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus : QApplication::activeWindow();
    };
    QTest::keyPress(target(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(target(), key, Qt::AltModifier | more);
    QTest::keyRelease(target(), Qt::Key_Alt, Qt::NoModifier);
}

} // namespace norvane::test
