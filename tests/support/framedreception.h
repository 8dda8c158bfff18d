#pragma once

#include "station/transfersettings.h"

namespace norvane::test {

// A machine on COM1 that punches its program out framed by DC2 and DC4, in
// 8 data bits, each line ended by LF: how most of the receive tests' machines
// talk. Tests set what differs on top.
inline void receiveFramedByDc2Dc4(station::TransferSettings &s, qint32 baud)
{
    s.TxCOM = s.RxCOM = 1;
    s.RxBAUD = baud;
    s.RxDATA = 8;
    s.RxZSTART = 18;
    s.RxZSTOP = 20;
    s.RxENDE = 10;
}

} // namespace norvane::test
