// The pieces of korvalink-get's messages, worded and laid out as wget words
// and lays out its own, so that scripts and eyes used to wget read them alike.
// Pure functions: times and figures come in as arguments.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace korva::cli
{

// "2026-12-16 10:22:30": the local time of day of a message.
QString timestampText(const QDateTime& time);

// A byte count in the 1024-based units of ls -lh: "999", "4.9K", "293K",
// "1.2M". One decimal below 10 of the unit, none above.
QString humanSize(quint64 bytes);

// A byte count as wget writes the total size: "300000 (293K)", or just
// "12" below 1024.
QString sizeWithHuman(quint64 bytes);

// A rate in bytes per second, with three significant digits at most and the
// unit appended: longUnits gives "1.89 MB/s", else "1.89M" (for the dots).
QString rateText(double bytesPerSecond, bool longUnits);

// A span as the short texts of the dots and the bar: "0.001s", "12.3s" below
// 100 seconds with three significant digits at most (whole seconds when
// wholeSeconds is set), then "1m 40s", "2h 5m", "3d 4h".
QString spanText(double seconds, bool wholeSeconds);

// "‘name’": a file name as wget quotes it in the messages, its characters
// that do not print escaped (quotedText).
QString quotedName(const QString& name);

// "Cannot write to ‘name’ (reason).": the file being written failed.
QString cannotWriteLine(const QString& name, const QString& reason);

// "Length: 300000 (293K), 200000 (195K) remaining [type]". total 0 with
// known unset gives "Length: unspecified [type]"; start is where the file
// continues (0 for a whole file); an empty type drops the brackets.
QString lengthLine(bool known, quint64 total, quint64 start, const QString& type);

// "2026-12-16 10:22:30 (1.89 MB/s) - ‘name’ saved [12/12]", or "[5000]" when
// the length was not known.
QString savedLine(const QDateTime& time, double bytesPerSecond, const QString& name, quint64 bytes,
                  bool known, quint64 total);

// -nv's one line for a saved file:
// "2026-12-16 10:22:30 URL:http://h/f [12/12] -> "name" [1]". An ftp address
// gets a blank after "URL:", as wget writes it. The address is escaped as
// escapedAddress does and the name as escapedText does.
QString nonVerboseSavedLine(const QDateTime& time, const QString& url, quint64 bytes, bool known,
                            quint64 total, const QString& name);

// "2026-12-16 10:22:30 ERROR 404: Not Found." for an answer with an error
// status and its reason phrase (escaped as escapedText does).
QString errorStatusLine(const QDateTime& time, int status, const QString& reason);

// Why a body ended early, as wget words it after the time and rate:
// "Connection closed at byte 6. " without a reason; with one, "Read error at
// byte 6/100 (Connection timed out). ", or "Read error at byte 6 (Connection
// timed out)." when the length is not known.
QString brokenOffText(quint64 done, bool known, quint64 total, const QString& reason);

// The code and reason phrase of a status line: "HTTP/1.1 404 Not Found"
// gives "404 Not Found"; an empty text when it is no status line. Only the
// blanks HTTP allows are trimmed.
QString statusOfLine(const QString& statusLine);

// The value of the first header called name (case ignored) in a head with
// CR LF line ends, trimmed; empty when there is none.
QString headerValue(const QString& head, const QString& name);

// The first line of a head (its status line): all of it without a CR LF.
QString firstLine(const QString& head);

// The port an address of scheme ("http", "https", "ftp") goes to when it
// names none.
int defaultPort(const QString& scheme);

// Where a request to url connects, as the messages name it: "127.0.0.1:8080",
// "[::1]:80" (the port the scheme's own when the address names none).
QString connectionHost(const QString& url);

// One line of the progress bar drawn on a terminal of width columns:
// "name   42%[=======>     ] 123.45K  1.20MB/s    eta 3s". A finished
// transfer shows "in 0.5s" instead of the estimate; speed below zero shows
// "--.-KB/s". total 0 is an unknown length (no percentage, a moving marker).
QString barLine(const QString& name, quint64 done, quint64 total, double bytesPerSecond,
                double secondsLeft, bool finished, double elapsed, int width);

} // namespace korva::cli
