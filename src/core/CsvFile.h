#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace norvy {

// A CSV file as French spreadsheets read it: UTF-8 with a byte order mark, fields separated
// by ';', lines ended by CR LF. It is written under a temporary name beside the chosen one and
// takes that name only on commit(), so a failure or a cancel never leaves half a file.
// Used by one thread at a time (an export hands it from one worker task to the next).
class CsvFile {
public:
    explicit CsvFile(const QString &path);
    ~CsvFile();
    CsvFile(const CsvFile &) = delete;
    CsvFile &operator=(const CsvFile &) = delete;

    // False when the folder cannot be written (nothing is created then).
    bool open();
    // One line of values (each through field()); buffered, a write error shows at commit().
    void writeRow(const QStringList &values);
    // Flushes and gives the file its name; false (and no file) on any write error.
    bool commit();
    // Drops what was written; the chosen name is left as it was.
    void discard();

    // A value as written: quoted when it holds ';', '"', a line break or surrounding blanks,
    // quotes doubled. A text starting with =, +, - or @ would be run as a formula by a
    // spreadsheet (a plate typed "=HYPERLINK(…)"): it gets a leading apostrophe, which
    // spreadsheets show as text; numbers ("-250", "12,5") stay as they are.
    static QString field(const QString &value);
    // A whole line: the fields joined by ';', ended by CR LF.
    static QString line(const QStringList &values);
    // Digits, an optional minus and an optional decimal comma.
    static bool isPlainNumber(const QString &value);
    static QByteArray byteOrderMark();

private:
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_buffer;
    bool m_failed = false;
};

} // namespace norvy
