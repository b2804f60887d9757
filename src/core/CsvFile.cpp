/*
 * Builds rows of text in memory and passes them in blocks to a QSaveFile, which replaces the
 * chosen file only when commit() succeeds. open() must come first: it creates the temporary file
 * and puts the byte order mark at the head of the buffer. writeRow() then appends rows and
 * remembers a failed write, which commit() turns into a cancelled file.
 */
#include "CsvFile.h"

#include <QRegularExpression>

namespace norvy {

namespace {
constexpr qsizetype kFlushAt = 1 << 16;
}

CsvFile::CsvFile(const QString &path)
    : m_file(std::make_unique<QSaveFile>(path)) {
    // Never write the chosen file in place: a cancel must leave it as it was.
    m_file->setDirectWriteFallback(false);
}

CsvFile::~CsvFile() {
    if (m_file && m_file->isOpen()) {
        m_file->cancelWriting(); // an export left half way leaves no file
    }
}

bool CsvFile::open() {
    if (!m_file->open(QIODevice::WriteOnly)) {
        return false;
    }
    m_buffer = byteOrderMark();
    return true;
}

void CsvFile::writeRow(const QStringList &values) {
    m_buffer += line(values).toUtf8();
    if (m_buffer.size() >= kFlushAt) {
        // A short write counts as a failure too, and |= keeps an earlier failure when later blocks
        // go through.
        m_failed |= m_file->write(m_buffer) != m_buffer.size();
        m_buffer.clear();
    }
}

bool CsvFile::commit() {
    if (!m_buffer.isEmpty()) {
        m_failed |= m_file->write(m_buffer) != m_buffer.size();
        m_buffer.clear();
    }
    if (m_failed) {
        m_file->cancelWriting();
    }
    return m_file->commit() && !m_failed;
}

void CsvFile::discard() {
    m_buffer.clear();
    if (m_file->isOpen()) {
        m_file->cancelWriting();
        m_file->commit(); // with the writing cancelled: removes the temporary file
    }
}

bool CsvFile::isPlainNumber(const QString &value) {
    // "-12,5" matches; "-12.5" and "+5" do not, so field() puts an apostrophe before those two.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(,[0-9]+)?$"));
    return number.match(value).hasMatch();
}

QString CsvFile::field(const QString &value) {
    QString out = value;
    if (!out.isEmpty() && QStringLiteral("=+-@").contains(out.front()) && !isPlainNumber(out)) {
        out.prepend(QLatin1Char('\''));
    }
    // Tested after the apostrophe is added, so "=A1;B1" comes out as "'=A1;B1" inside quotes, the
    // apostrophe within them.
    const bool quoted = out.contains(QLatin1Char(';')) || out.contains(QLatin1Char('"')) ||
                        out.contains(QLatin1Char('\n')) || out.contains(QLatin1Char('\r')) ||
                        (!out.isEmpty() && (out.front().isSpace() || out.back().isSpace()));
    if (!quoted) {
        return out;
    }
    // Inner quotes are doubled before the outer pair is added, which must stay single: a"b becomes
    // "a""b".
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString CsvFile::line(const QStringList &values) {
    if (values.size() == 1 && values.first().isEmpty()) {
        return QStringLiteral("\"\"\r\n"); // a bare empty line would read as no field at all
    }
    QString out;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += QLatin1Char(';');
        }
        out += field(values.at(i));
    }
    return out + QStringLiteral("\r\n");
}

QByteArray CsvFile::byteOrderMark() {
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

} // namespace norvy
