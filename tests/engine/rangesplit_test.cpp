// Splitting one file among several connections: when, how, and which range a
// free connection takes over; and the map of finished parts kept for a resume.
#include "rangeconnection.h"
#include "rangemap.h"
#include "rangesplit.h"

#include <gtest/gtest.h>

using namespace korva;

namespace
{

constexpr quint64 MiB = 1024 * 1024;

// The answer is the number asked for, cut to the parts of least size that fit: 10 MiB / 4 MiB
// gives 2, and 3 MiB gives 0, raised to 1. A missing proof, an unknown length or too little room
// brings it down to 1; an unknown room does not.
TEST(RangeSplit, ConnectionsOnlyWhereEveryRangeIsProvablyTheSameFile)
{
    // clang-format off
    const struct {
        const char* name;
        // In order: connections asked for, least part size, length, ranges served, strong
        // validator, encoded body, room. An empty length or room means it is not known. A least
        // size of 0 sets no limit.
        SplitInputs in;
        int connections;
    } cases[] = {
        {"one asked for",          {1, 4 * MiB, 256 * MiB, true,  true,  false, {}},         1},
        {"eight, 256 MiB",         {8, 4 * MiB, 256 * MiB, true,  true,  false, {}},         8},
        {"eight, 10 MiB: two fit", {8, 4 * MiB, 10 * MiB,  true,  true,  false, {}},         2},
        {"smaller than one part",  {8, 4 * MiB, 3 * MiB,   true,  true,  false, {}},         1},
        {"length unknown",         {8, 4 * MiB, {},        true,  true,  false, {}},         1},
        {"no ranges",              {8, 4 * MiB, 256 * MiB, false, true,  false, {}},         1},
        {"no strong validator",    {8, 4 * MiB, 256 * MiB, true,  false, false, {}},         1},
        {"encoded body",           {8, 4 * MiB, 256 * MiB, true,  true,  true,  {}},         1},
        {"no least size",          {3, 0,       10,        true,  true,  false, {}},         3},
        {"room for all of it",     {8, 4 * MiB, 256 * MiB, true,  true,  false, 256 * MiB},  8},
        {"no room for all of it",  {8, 4 * MiB, 256 * MiB, true,  true,  false, 256 * MiB - 1}, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(connectionsFor(c.in), c.connections);
    }
}

// A ByteRange is the first byte, the byte past the end, and the position reached, which at the
// start is the first byte. The last range takes what the division leaves: 10 bytes in three ranges
// are 3, 3 and 4.
TEST(RangeSplit, InitialRangesCoverTheFileInOrder)
{
    // clang-format off
    const struct {
        quint64 length;
        int count;
        std::vector<ByteRange> ranges;
    } cases[] = {
        {100, 1, {{0, 100, 0}}},
        {100, 4, {{0, 25, 0}, {25, 50, 25}, {50, 75, 50}, {75, 100, 75}}},
        {10,  3, {{0, 3, 0}, {3, 6, 3}, {6, 10, 6}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(initialRanges(c.length, c.count), c.ranges);
    }
}

// After the first connection ran alone: what it has not delivered is shared
// out, and only when it would take long at its rate.
TEST(RangeSplit, TheProbedRemainderIsSharedWhenWorthIt)
{
    // clang-format off
    const struct {
        // The count includes the running range, which keeps its start and position and gets a
        // nearer end: with 20 of 100 done, 80 are left, 20 for each of four, so it ends at 40.
        ByteRange running;
        int count;
        std::vector<ByteRange> parts;
    } remainders[] = {
        {{0, 100, 20},  4, {{0, 40, 20}, {40, 60, 40}, {60, 80, 60}, {80, 100, 80}}},
        {{50, 100, 50}, 2, {{50, 75, 50}, {75, 100, 75}}},
        {{0, 100, 99},  1, {{0, 100, 99}}},
    };
    // The time left is estimated from the rate so far: 240 MiB at 16 MiB per 100 ms is 1500 ms.
    // The cases place the limit between 0.4 s and 0.6 s. With nothing delivered there is no rate
    // to divide by, and splitting is worth it as long as something is left.
    const struct {
        quint64 left;
        quint64 delivered;
        qint64 elapsedMs;
        bool worth;
    } probes[] = {
        {240 * MiB, 16 * MiB,  100, true},  // 1.5 s left
        {200 * MiB, 100 * MiB, 100, false}, // 0.2 s left: a fast link
        {6 * MiB,   1 * MiB,   100, true},  // 0.6 s left
        {4 * MiB,   1 * MiB,   100, false}, // 0.4 s left
        {10 * MiB,  0,         100, true},  // nothing came yet
        {0,         0,         100, false},
    };
    // clang-format on
    for (const auto& c : remainders) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(splitRemainder(c.running, c.count), c.parts);
    }
    for (const auto& c : probes) {
        SCOPED_TRACE(c.left);
        EXPECT_EQ(worthSplitting(c.left, c.delivered, c.elapsedMs), c.worth);
    }
}

// What counts is the distance from position to end. In the first case 4 MiB and 16 MiB are left,
// so the second range is cut at 64 + 8 = 72 MiB. In the second case the middle is 10 MiB + 3500,
// moved down to a multiple of 4096, which is 10 MiB.
TEST(RangeSplit, AFreeConnectionTakesHalfOfTheLargestRemainder)
{
    // clang-format off
    const struct {
        const char* name;
        std::vector<ByteRange> running;
        std::optional<std::size_t> from;
        ByteRange taken;
    } cases[] = {
        {"largest remainder, not largest range", {{0, 64 * MiB, 60 * MiB}, {64 * MiB, 80 * MiB, 64 * MiB}}, 1, {72 * MiB, 80 * MiB, 72 * MiB}},
        {"cut on a 4 KiB boundary",              {{0, 20 * MiB + 6000, 1000}},                             0, {10 * MiB, 20 * MiB + 6000, 10 * MiB}},
        {"less than two parts left: none",       {{0, 64 * MiB, 57 * MiB}},                                {}, {}},
        {"nothing running: none",                {},                                                       {}, {}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a least part of 4 MiB, 7 MiB left yield nothing. The vector is const here: the
        // caller gets the index and the taken range, and shortening the range it came from is left
        // to the caller.
        const std::optional<Steal> steal = stealHalf(c.running, 4 * MiB);
        ASSERT_EQ(steal.has_value(), c.from.has_value());
        if (!steal)
            continue;
        EXPECT_EQ(steal->from, *c.from);
        EXPECT_EQ(steal->taken, c.taken);
    }
}

// A part whose answers keep ending short is asked for open-ended, then as
// the whole resource; a server whose parts do not prove their version gets
// only requests for the whole resource.
TEST(RangeSplit, APartCutShortIsAskedForOpenEndedThenWhole)
{
    // clang-format off
    const struct {
        int shortAnswers;
        // Outweighs the count: even with no short answer the whole resource is asked for.
        bool unproven;
        PartRequest ask;
    } cases[] = {
        {0, false, PartRequest::Bounded},
        {1, false, PartRequest::Bounded},
        {2, false, PartRequest::OpenEnded},
        {3, false, PartRequest::Whole},
        {9, false, PartRequest::Whole},
        {0, true,  PartRequest::Whole},
        {2, true,  PartRequest::Whole},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shortAnswers << (c.unproven ? " unproven" : ""));
        EXPECT_EQ(partRequestFor(c.shortAnswers, c.unproven), c.ask);
    }
}

// An extra connection writes only what is of the file's version: a part that
// carries the strong validator the file was started with, or the whole
// resource with it once that is allowed. Any other part proves nothing.
TEST(RangeConnection, OnlyAPartOfTheFilesVersionIsWritten)
{
    using Answer = RangeConnection::Answer;
    const auto request = [](PartRequest ask, bool wholeAllowed, const char* validator) {
        return RangeConnection::Request{
            {}, {100, 200, 100}, 1000, QString::fromLatin1(validator), wholeAllowed, ask};
    };
    // A 206 with these facts answers the request above exactly: rangeLast is inclusive, so 199
    // matches the range's end of 200. Any other status carries the full length and no range.
    const auto response = [](quint32 status, const char* etag, const char* lastModified) {
        ResponseFacts f;
        f.status = status;
        // A strong ETag wins over the date; a weak or missing one leaves the date, and with
        // neither there is no validator. So another ETag with the same date proves nothing, while
        // the file's date next to a weak ETag is proof for a file started by date.
        f.validator = strongValidator(QString::fromLatin1(etag), QString::fromLatin1(lastModified));
        if (status == 206) {
            f.rangeFirst = 100;
            f.rangeLast = 199;
            f.rangeTotal = 1000;
            f.contentLength = 100;
        } else {
            f.contentLength = 1000;
        }
        return f;
    };
    const char* date = "Sat, 19 Dec 2026 10:00:00 GMT";
    const RangeConnection::Request bounded = request(PartRequest::Bounded, false, "\"a\"");
    const RangeConnection::Request byDate = request(PartRequest::Bounded, false, date);
    // This answer and the two after it each differ from a matching one in a single fact. They are
    // refused although the ETag is the file's, so the validator alone does not get a part
    // accepted.
    ResponseFacts elsewhere = response(206, "\"a\"", "");
    elsewhere.rangeFirst = 150;
    ResponseFacts otherTotal = response(206, "\"a\"", "");
    otherTotal.rangeTotal = 2000;
    ResponseFacts encoded = response(206, "\"a\"", "");
    encoded.encoded = true;
    // clang-format off
    const struct {
        const char* name;
        RangeConnection::Request request;
        ResponseFacts facts;
        // A 206 in the right place without a matching validator is Unproven, while a wrong place,
        // total, encoding or status is Refused.
        Answer answer;
    } cases[] = {
        {"the file's ETag",                bounded, response(206, "\"a\"", date), Answer::Part},
        {"open-ended, the file's ETag",    request(PartRequest::OpenEnded, false, "\"a\""), response(206, "\"a\"", ""), Answer::Part},
        {"no ETag, no Last-Modified",      bounded, response(206, "", ""),            Answer::Unproven},
        {"a weak ETag",                    bounded, response(206, "W/\"a\"", ""),     Answer::Unproven},
        {"another ETag",                   bounded, response(206, "\"b\"", date),     Answer::Unproven},
        {"a date where the file has an ETag", bounded, response(206, "", date),       Answer::Unproven},
        {"the file's date",                byDate,  response(206, "", date),          Answer::Part},
        {"the file's date, weak ETag",     byDate,  response(206, "W/\"a\"", date),   Answer::Part},
        {"another date",                   byDate,  response(206, "", "Sun, 20 Dec 2026 10:00:00 GMT"), Answer::Unproven},
        {"a file without validator",       request(PartRequest::Bounded, false, ""), response(206, "", ""), Answer::Unproven},
        {"a part from elsewhere",          bounded, elsewhere,                        Answer::Refused},
        {"a part of another length",       bounded, otherTotal,                       Answer::Refused},
        {"an encoded part",                bounded, encoded,                          Answer::Refused},
        {"200 before ranges were refused", bounded, response(200, "\"a\"", ""),     Answer::Refused},
        {"200 once allowed",               request(PartRequest::Bounded, true, "\"a\""), response(200, "\"a\"", ""), Answer::Whole},
        {"200 without the validator",      request(PartRequest::Bounded, true, "\"a\""), response(200, "", ""), Answer::Refused},
        {"200 to a whole request",         request(PartRequest::Whole, false, "\"a\""), response(200, "\"a\"", ""), Answer::Whole},
        {"206 to a whole request",         request(PartRequest::Whole, false, "\"a\""), response(206, "\"a\"", ""), Answer::Refused},
        {"404",                            bounded, response(404, "\"a\"", ""),     Answer::Refused},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RangeConnection::judge(c.request, c.facts), c.answer);
    }
    // HTTP byte ranges include their last byte, so the end of 200 is written as 199. An open-ended
    // request gives no end, and one for the whole resource has no range at all.
    EXPECT_EQ(RangeConnection::rangeValue(bounded), QStringLiteral("bytes=100-199"));
    EXPECT_EQ(RangeConnection::rangeValue(request(PartRequest::OpenEnded, false, "")),
              QStringLiteral("bytes=100-"));
    EXPECT_EQ(RangeConnection::rangeValue(request(PartRequest::Whole, false, "")), QString());
}

TEST(RangeMap, JoinsWrittenPartsAndTellsWhatIsMissing)
{
    RangeMap map(100, QStringLiteral("\"v1\""));
    map.add(10, 20);
    map.add(50, 60);
    map.add(20, 30);  // touches the first
    map.add(55, 200); // runs past the end
    // 10 to 30 gives 20 bytes; 50 to 60 and 55 to 200 join, are cut at the total of 100 and give
    // 50, the overlap counted once.
    EXPECT_EQ(map.doneBytes(), 20u + 50u);
    EXPECT_TRUE(map.covers(12, 30));
    // Both ends lie in finished parts, but 30 to 50 between them is missing.
    EXPECT_FALSE(map.covers(25, 51));
    EXPECT_FALSE(map.complete());
    // Each gap comes with its position at its start, like a range of which nothing is written yet.
    const std::vector<ByteRange> gaps{{0, 10, 0}, {30, 50, 30}};
    EXPECT_EQ(map.missing(), gaps);
    // Overlaps the finished part and fills both gaps in one call.
    map.add(0, 50);
    EXPECT_TRUE(map.complete());
    EXPECT_TRUE(map.missing().empty());
}

TEST(RangeMap, TextRoundTripsAndAnythingElseIsNoMap)
{
    RangeMap map(1000, QStringLiteral("\"5f3a\""));
    map.add(0, 100);
    map.add(500, 600);
    // The text holds the last byte where add takes the one after it: 0 to 100 is written as 0-99.
    // The validator stands with its quotes, and every line ends in a line break.
    EXPECT_EQ(map.toText(),
              "korvalink-ranges 1\ntotal 1000\nvalidator \"5f3a\"\ndone 0-99\ndone 500-599\n");
    EXPECT_EQ(RangeMap::fromText(map.toText()), map);
    // clang-format off
    const char* broken[] = {
        "",
        "korvalink-ranges 2\ntotal 1000\nvalidator \"v\"\n",
        "korvalink-ranges 1\ntotal 1000\nvalidator \"v\"",                   // no last line end
        "korvalink-ranges 1\ntotal -5\nvalidator \"v\"\n",
        "korvalink-ranges 1\ntotal 1000\nvalidator \n",                      // no validator
        "korvalink-ranges 1\ntotal 1000\nvalidator \"v\"\ndone 5-1\n",       // backwards
        "korvalink-ranges 1\ntotal 1000\nvalidator \"v\"\ndone 0-1000\n",    // past the end
        "korvalink-ranges 1\ntotal 1000\nvalidator \"v\"\ndone 50-60\ndone 0-9\n", // out of order
        "korvalink-ranges 1\ntotal 1000\nvalidator \"v\"\ndone 0-9\ndone 9-20\n",  // overlapping
        "korvalink-ranges 1\ntotal 1000\nvalidator \"v\"\nsize 10\n",
    };
    // clang-format on
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        // One bad line makes the whole text no map, and the parts before it are not kept. Finished
        // parts must stand in rising order without overlap: 0-9 followed by 9-20 names byte 9
        // twice. With a total of 1000 the last byte allowed is 999.
        EXPECT_FALSE(RangeMap::fromText(text).has_value());
    }
}

} // namespace
