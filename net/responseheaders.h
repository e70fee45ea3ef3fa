// The headers of one HTTP response as the server sent them.
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <optional>

namespace korva::platform
{

// A header's value as a number: digits alone, up to 2^64 - 1.
std::optional<quint64> parseHeaderNumber(QByteArrayView text);

class ResponseHeaders
{
public:
    // Starts a new response at its status line ("HTTP/1.1 200 OK").
    void begin(const QByteArray& statusLine);
    // Adds one header line (without its line end).
    void addLine(const QByteArray& line);

    // The status code of the status line, 0 when there is none.
    int status() const
    {
        return status_;
    }
    // The value of the first header of that name (case ignored), trimmed.
    std::optional<QByteArray> value(QByteArrayView name) const;
    // The value of that header as a decimal number; none when absent or not
    // one (as a numeric query answers).
    std::optional<std::uint64_t> number(QByteArrayView name) const;
    // The values of every header of that name (case ignored), trimmed, in order.
    QList<QByteArray> values(QByteArrayView name) const;
    // Status line and headers, each ended by CR LF, then an empty line.
    QByteArray rawCrlf() const;
    // Bytes of header text received for this response.
    qsizetype byteCount() const
    {
        return bytes_;
    }

private:
    QByteArray statusLine_;
    QList<QByteArray> lines_;
    int status_ = 0;
    qsizetype bytes_ = 0;
};

} // namespace korva::platform
