#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace norvane::station {

// The stop-bits codes of the profile's word "STOP".
namespace StopBits {
inline constexpr quint8 One = 0;
inline constexpr quint8 OneAndHalf = 1;
inline constexpr quint8 Two = 2;
} // namespace StopBits

// The parity codes of the word "PARITY".
namespace Parity {
inline constexpr quint8 None = 0;
inline constexpr quint8 Odd = 1;
inline constexpr quint8 Even = 2;
inline constexpr quint8 Mark = 3;
inline constexpr quint8 Space = 4;
} // namespace Parity

// The flow-control codes of the word "FLUSS".
namespace Flow {
inline constexpr quint8 None = 0;
inline constexpr quint8 XonXoff = 1;
inline constexpr quint8 RtsCts = 2;
inline constexpr quint8 DsrDtr = 3;
} // namespace Flow

// The words are compared whole and case-sensitively: "1" and "2" give one
// and two stop bits, every other text one and a half.
quint8 StopBitsCode(const QString &word);
// "Keine", "ODD", "EVEN", "MARK", "SPACE"; nothing for any other text.
std::optional<quint8> ParityCode(const QString &word);
// "Keine", "XOn-XOff", "RTS-CTS", "DSR-DTR"; nothing for any other text.
std::optional<quint8> FlowCode(const QString &word);

// The decoded values of the machine profile loaded last. Only loading a
// machine writes them, apart from RxENDE, which the receive window sets to 13
// when it is 0. A code is a character of the serial line, a count a number of
// characters; 0 means none.
struct TransferSettings
{
    // Section "MASCHINE".
    QString mPORT;
    QString mNUMMER;    // the machine's number on a port switch
    QString mEINGANG;   // where received programs are saved; empty: the inbox
    QString mAUSGANG;   // what the send window lists
    QString mESUFFIX;   // extension of received programs, without the dot
    QString mASUFFIX;

    // Section "SENDEN".
    qint32 TxCOM = 0;
    qint32 TxBAUD = 0;
    qint32 TxDATA = 0;
    quint8 TxSTOP = 0;
    quint8 TxPARITY = 0;
    quint8 TxFLUSS = 0;
    quint8 TxZSTART = 0;
    quint8 TxZSTOP = 0;
    quint8 TxZVOR = 0;
    quint8 TxZNACH = 0;
    quint8 TxVOR = 0;
    quint8 TxNACH = 0;
    quint8 TxZDATEISTART = 0;
    quint8 TxZADATEISTART = 0;
    quint8 TxZDATEIENDE = 0;
    quint8 TxZADATEIENDE = 0;
    quint8 TxENDE = 0;
    bool TxAUTO = false;

    // Section "EMPFANG"; the port is the send port.
    qint32 RxCOM = 0;
    qint32 RxBAUD = 0;
    qint32 RxDATA = 0;
    quint8 RxSTOP = 0;
    quint8 RxPARITY = 0;
    quint8 RxFLUSS = 0;
    quint8 RxZSTART = 0;
    quint8 RxZSTOP = 0;
    QString RxZFILTER;
    quint8 RxZENDE = 0;
    quint8 RxENDE = 0;
    bool RxAUTO = false;

    friend bool operator==(const TransferSettings &, const TransferSettings &) = default;
};

} // namespace norvane::station
