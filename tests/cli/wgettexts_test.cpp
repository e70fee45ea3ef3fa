// The pieces of wget's messages and its dotted progress. The expected texts
// are wget 1.21's, taken from its output for the same figures.
#include "dotprogress.h"
#include "wgettexts.h"

#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

// Every row calls its function while the table is built, and the loop only compares the texts.
// Sizes are divided by 1024 and keep one decimal below ten: 5000 / 1024 = 4.88 gives "4.9K",
// 300000 gives "293K". The unit is chosen before rounding, so 1048575 stays "1024K" and 1048576 is
// the first "1.0M". Rates keep three figures instead, as in 1.89, 55.3 and 514.
TEST(WgetTexts, FiguresAsWgetWritesThem)
{
    struct Case {
        // For header lookups the first line is taken as the status line and skipped, so a Location
        // there is not found. Lines end at "\r\n" only, names match in any case, the value is
        // trimmed, and an empty line does not end the search.
        QString got;
        // In a resumed length line the remainder is the total less what is held: 300000 - 130000 =
        // 170000, or 166K. In a bar row the inside of the brackets is 20 wide, so 150000 of 300000
        // bytes fills 10 places, the arrow head included; a rate of -1 is drawn as "--.-KB/s".
        const char* want;
    };
    // A fixed moment keeps the expected texts the same on every run; the lines print its date and
    // time unchanged.
    const QDateTime at(QDate(2026, 12, 16), QTime(10, 22, 30));
    // clang-format off
    const Case cases[] = {
        {humanSize(999),                                   "999"},
        {humanSize(5000),                                  "4.9K"},
        {humanSize(300000),                                "293K"},
        {humanSize(1048575),                               "1024K"},
        {humanSize(1048576),                               "1.0M"},
        {humanSize(5368709120),                            "5.0G"},
        {sizeWithHuman(12),                                "12"},
        {sizeWithHuman(102400),                            "102400 (100K)"},
        {rateText(1.89 * 1048576, true),                   "1.89 MB/s"},
        {rateText(514.3 * 1048576, true),                  "514 MB/s"},
        {rateText(55.3 * 1024, true),                      "55.3 KB/s"},
        {rateText(500, true),                              "500 B/s"},
        {rateText(391 * 1048576, false),                  "391M"},
        {rateText(0, false),                               "0.00 "},
        {rateText(1.02 * 1073741824, false),               "1.02G"},
        {spanText(0, false),                               "0s"},
        {spanText(0.0012, false),                          "0.001s"},
        {spanText(12.34, false),                           "12.3s"},
        {spanText(0.4, true),                              "0s"},
        {spanText(125, true),                              "2m 5s"},
        {spanText(7500, true),                             "2h 5m"},
        {lengthLine(true, 12, 0, "text/plain"),            "Length: 12 [text/plain]"},
        {lengthLine(true, 300000, 130000, "application/octet-stream"),
                                                           "Length: 300000 (293K), 170000 (166K) remaining [application/octet-stream]"},
        {lengthLine(false, 0, 0, "text/plain"),            "Length: unspecified [text/plain]"},
        {lengthLine(true, 12, 0, ""),                      "Length: 12"},
        {savedLine(at, 1.89 * 1048576, "o1", 12, true, 12), "2026-12-16 10:22:30 (1.89 MB/s) - \u2018o1\u2019 saved [12/12]"},
        {savedLine(at, 680 * 1048576, "o5", 5000, false, 0), "2026-12-16 10:22:30 (680 MB/s) - \u2018o5\u2019 saved [5000]"},
        {nonVerboseSavedLine(at, "http://h:1/f.txt", 12, true, 12, "o2"),
                                                           "2026-12-16 10:22:30 URL:http://h:1/f.txt [12/12] -> \"o2\" [1]"},
        {nonVerboseSavedLine(at, "ftp://h/f", 12, false, 0, "f"),
                                                           "2026-12-16 10:22:30 URL: ftp://h/f [12] -> \"f\" [1]"},
        {errorStatusLine(at, 404, "Not Found"),            "2026-12-16 10:22:30 ERROR 404: Not Found."},
        {statusOfLine("HTTP/1.1 404 Not Found"),           "404 Not Found"},
        {statusOfLine("HTTP/2 200"),                       "200"},
        {statusOfLine("garbage"),                          ""},
        {headerValue("HTTP/1.1 302 Found\r\nlocation: /x \r\n", "Location"), "/x"},
        {headerValue("HTTP/1.1 200 OK\r\nX: 1\r\n", "Location"), ""},
        {headerValue("Location: /a\r\nX: 1\r\n", "Location"), ""},
        {headerValue("HTTP/1.1 200 OK\r\nX: 1\r\nLast-Modified: d", "Last-Modified"), "d"},
        {headerValue("HTTP/1.1 200 OK\r\nX: 1\nLocation: /b\r\n", "Location"), ""},
        {headerValue("HTTP/1.1 200 OK\r\n\r\nX: 2\r\n", "X"),      "2"},
        {firstLine("HTTP/1.1 200 OK\r\nX: 1\r\n"),                  "HTTP/1.1 200 OK"},
        {firstLine("HTTP/1.1 200 OK\nX: 1"),                          "HTTP/1.1 200 OK\nX: 1"},
        {firstLine(""),                                                ""},
        {connectionHost("http://127.0.0.1:8080/f"),                    "127.0.0.1:8080"},
        {connectionHost("https://[::1]/f"),                            "[::1]:443"},
        {connectionHost("ftp://Example.org/f"),                        "example.org:21"},
        {connectionHost("http://h/"),                                  "h:80"},
        {barLine("o9", 300000, 300000, -1, -1, true, 0, 80),
                                                           "o9                  100%[===================>] 292.97K  --.-KB/s    in 0s      "},
        {barLine("o9", 0, 300000, -1, -1, false, 0, 80),
                                                           "o9                    0%[                    ]       0  --.-KB/s               "},
        {barLine("o9", 150000, 300000, 1.2 * 1048576, 3, false, 1, 80),
                                                           "o9                   50%[=========>          ] 146.48K  1.20MB/s    eta 3s     "},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        // toStdString gives UTF-8, so the curly quotes in the expected texts are compared byte for
        // byte.
        EXPECT_EQ(c.got.toStdString(), c.want);
    }
}

// Feeds a file to the dots in steps of step bytes, one second apart, and
// returns all they print.
QString dotsFor(DotStyle style, quint64 start, quint64 total, quint64 end, quint64 step)
{
    // The last argument is the starting time, zero on the same clock that now counts in seconds
    // below.
    DotProgress dots(style, start, total, 0);
    QString text;
    double now = 0;
    // The first report already includes one step beyond start. The bound is strict, so the block
    // that reaches end goes to finish and not to advance: 102400 bytes in steps of 51200 make one
    // advance at 1 s and a finish at 2 s. When one step covers everything, advance is not called.
    // The step must be above zero, or the loop would not end.
    for (quint64 done = start + step; done < end; done += step)
        text += dots.advance(done, ++now);
    return text + dots.finish(end, now + 1);
}

// By default a dot is a whole 1024 bytes and a line holds 50 of them, so 5000 bytes draw 4 dots;
// under "mega" 300000 bytes draw only 4.
TEST(WgetTexts, DotsAsWgetDrawsThem)
{
    struct Case {
        const char* name;
        DotStyle style;
        // A total of 0 means the length is unknown, and the percentage is left out. A start above
        // 0 is a continued file: 130000 bytes are 126 whole K, so two full lines become "skipping
        // 100K" and the next opens with 26 commas before the new dots. Only new bytes count
        // towards the rate: that line ends at 153600, and 153600 - 130000 = 23600 bytes in one
        // second give 23.0K. The percentage does count the old bytes: 153600 of 300000 is 51%.
        quint64 start, total, end, step;
        const char* want;
    };
    // clang-format off
    const Case cases[] = {
        {"a few bytes", {}, 0, 12, 12, 12,
         "     0K                                                       100% 12.0 =1s\n"},
        {"no length", {}, 0, 0, 5000, 5000,
         "     0K ....                                                   4.88K=1s\n"},
        // A line filled by the same block as the one before shows the rate
        // so far; the empty last line, none.
        {"two lines and an empty last", {}, 0, 102400, 102400, 51200,
         "     0K .......... .......... .......... .......... .......... 50% 50.0K 1s\n"
         "    50K .......... .......... .......... .......... ..........100% 50.0K 0s\n"
         "   100K                                                       100% 0.00 =2s\n"},
        {"continued past a line", {}, 130000, 300000, 300000, 170000,
         "        [ skipping 100K ]\n"
         "   100K ,,,,,,,,,, ,,,,,,,,,, ,,,,,,.... .......... .......... 51% 23.0K 1s\n"
         "   150K .......... .......... .......... .......... .......... 68% 73.0K 0s\n"
         "   200K .......... .......... .......... .......... .......... 85%  123K 0s\n"
         "   250K .......... .......... .......... .......... ..        100%  166K=1s\n"},
        {"mega style", DotStyle::named("mega"), 0, 300000, 300000, 300000,
         "     0K ....                                                 100%  293K=1s\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole output is compared as one string, so column padding and line ends matter as
        // much as the figures.
        EXPECT_EQ(dotsFor(c.style, c.start, c.total, c.end, c.step).toStdString(), c.want);
    }
}

} // namespace
} // namespace korva::cli
