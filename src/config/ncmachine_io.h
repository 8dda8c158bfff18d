#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace norvane::config {

// Reads machine profiles: files of 256-byte records, each a length byte and
// up to 255 bytes of Windows-1252 text. A record "[NAME]" heads a section, a
// record "KEY=value" holds a key; everything else is passed over. The program
// keeps one reader and reads one profile at a time.
//
// Every read starts again at record 0, finds the first header of the selected
// section and then the first record after it that begins with KEY + "=", in
// whatever section that record stands. Nothing is kept from one read to the
// next: each takes the record count anew and reads the records it passes
// again, so a profile that changes meanwhile is seen as it is now.
//
// A failed read or positioning throws norvane::Error with the run-time
// library's I/O text and leaves the file open for the caller to close. It is
// raised by the record where it happens, when a read reaches that record.
class ProfileReader
{
public:
    ProfileReader() = default;
    ~ProfileReader();
    ProfileReader(const ProfileReader &) = delete;
    ProfileReader &operator=(const ProfileReader &) = delete;

    // Names the file that the next open uses: Name as given when it holds
    // ".mfi" anywhere (case-sensitive), else Name + ".mfi". Clears the
    // section; a file already open stays open.
    void SetProfileName(const QString &Name);
    void SelectSection(const QString &Name);

    // Rewinds the open file, or opens ProfileFileName; false without a
    // message when it cannot be opened.
    bool OpenProfile();
    // False only when closing reported an error, after the message "Fehler".
    bool CloseProfile();

    bool FindSection();
    bool FindKey();
    void ReadKeyValue(QString &Value);

    // The value text after the first "=", nothing trimmed; empty when missing.
    bool ReadProfileString(const QString &Key, QString &Value);
    // N is the number text's value, also its failure value; 0 when missing.
    bool ReadProfileInt(const QString &Key, qint32 &N);
    // B is true exactly for the text "1"; a missing key leaves it as it was.
    bool ReadProfileFlag(const QString &Key, bool &B);

    const QString &ProfileFileName() const { return m_fileName; }
    const QByteArray &ProfileSection() const { return m_section; }
    const QByteArray &ProfileKeyPrefix() const { return m_keyPrefix; }
    qint32 ProfileRecNo() const { return m_recNo; }
    qint32 ProfileRecCount() const { return m_recCount; }
    bool ProfileIsOpen() const { return m_fd >= 0; }

    static constexpr int RecordSize = 256;

private:
    // The text of record ProfileRecNo: the length byte's count of bytes.
    QByteArray ReadRecord() const;
    // The same for the scan of a lookup, which reads the records it passes
    // in blocks rather than one system call a record.
    QByteArrayView ScanRecord();
    void ReadBlock();
    void CountRecords();

    static constexpr qint32 BlockRecords = 64;

    QString m_fileName;
    QByteArray m_section;
    QByteArray m_keyPrefix;
    qint32 m_recNo = 0;
    qint32 m_recCount = 0;
    int m_fd = -1;
    // Whole records of this lookup's scan, from record m_blockFirst on.
    std::vector<char> m_block;
    qint32 m_blockFirst = 0;
    QByteArray m_single;
};

} // namespace norvane::config
