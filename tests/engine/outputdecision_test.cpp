/*
 * Checks, without network or disk, the decisions taken about a download's output file. planRequest
 * turns what is found under the file's name and the resume action into a way to open it and a
 * range to ask for; judgeResponse then takes such a plan with the facts of the answer and says
 * what becomes of the file. Small builders make the entries and answers, and tables run through
 * the cases. Two of the judging tests write their plans by hand, while the one on mapped files
 * passes on a plan made by planRequest, so there the two steps are tested together. The last tests
 * read single header values.
 */
#include "outputdecision.h"

#include <gtest/gtest.h>

using namespace korva;

namespace
{

using Kind = ExistingEntry::Kind;

// A file that nothing ties to the download: the address does not match, and there is no total,
// validator or map.
ExistingEntry file(quint64 size)
{
    return {Kind::RegularFile, size, false, std::nullopt, {}, std::nullopt};
}

// A file begun from the same address. It counts as finished when size equals total, as with 900 of
// 900, and as partial below that. An empty validator leaves the plan with nothing to send as
// If-Range.
ExistingEntry ownPartial(quint64 size, quint64 total, const char* validator = "\"v1\"")
{
    return {Kind::RegularFile, size, true, total, QString::fromLatin1(validator), std::nullopt};
}

// A file of 1000 bytes fetched in parts, bytes 0-299 written.
ExistingEntry mapped(bool sameAddress, quint64 size = 1000)
{
    // The file has its full 1000 bytes from the start, holes included, so its size says nothing of
    // how much was fetched; the map does. Passing another size, such as 999, makes file and map
    // disagree, and the file is then left alone.
    RangeMap map(1000, QStringLiteral("\"v1\""));
    // The end is exclusive: 0 to 300 holds bytes 0-299, so the first hole begins at 300.
    map.add(0, 300);
    return {Kind::RegularFile, size, sameAddress, 1000, QStringLiteral("\"v1\""), map};
}

// Each row goes through planRequest once and has the whole plan compared, so a change that alters
// one field for one kind of entry shows up under that row's name.
TEST(PlanRequest, DecidesRangeAndOpeningFromTheEntryAndTheAction)
{
    const ExistingEntry none{};
    const ExistingEntry other{Kind::Other, 0, false, std::nullopt, {}, std::nullopt};
    // clang-format off
    const struct {
        const char* name;
        // The values are, in order, the entry found, the action, whether continuing was asked for
        // (-c), whether a running transfer has the name, and the start position. Rows that leave
        // the last one out plan from the beginning.
        PlanInputs in;
        // FreeName leaves what is there untouched and takes another name, Truncate empties the
        // file, and Continue keeps its bytes. A running transfer's name counts as taken even with
        // no entry there.
        OpenMode mode;
        // The first byte to ask for: 500 for a partial of 500 bytes with a validator, 300 for the
        // mapped file's hole. A start position is kept in the plan whatever the mode, even when
        // the request is refused.
        quint64 rangeStart;
        // Set where the held bytes can be tied to a version by a validator; empty means that the
        // range is asked for without a condition.
        const char* ifRange;
        // How many held bytes are fetched again to be compared, for want of a validator. With -c
        // and 100000 bytes the last 65536 are, so the range starts at 100000 - 65536 = 34464. An
        // own partial of 500 bytes without validator is compared whole, from 0. In both, start and
        // length add up to the size held.
        quint64 compareLength;
        // True just for the rows with the Refuse action on an existing file, and there the mode is
        // None, so nothing is opened.
        bool refused;
    } cases[] = {
        {"nothing there",               {none, ResumeAction::ContinueIfProven, false, false},           OpenMode::Create,   0,      "",       0,     false},
        {"a link, folder or FIFO",      {other, ResumeAction::StartOver, false, false},                 OpenMode::FreeName, 0,      "",       0,     false},
        {"name of a running transfer",  {none, ResumeAction::ContinueIfProven, false, true},            OpenMode::FreeName, 0,      "",       0,     false},
        {"foreign file kept",           {file(5000), ResumeAction::ContinueIfProven, false, false},     OpenMode::FreeName, 0,      "",       0,     false},
        {"finished own file kept",      {ownPartial(900, 900), ResumeAction::ContinueIfProven, false, false}, OpenMode::FreeName, 0, "",      0,     false},
        {"own partial with validator",  {ownPartial(500, 900), ResumeAction::ContinueIfProven, false, false}, OpenMode::Continue, 500, "\"v1\"", 0,  false},
        {"own partial, no validator",   {ownPartial(500, 900, ""), ResumeAction::ContinueIfProven, false, false}, OpenMode::Continue, 0, "",  500,   false},
        {"-c: overlap of 64 KiB",       {file(100000), ResumeAction::ContinueIfProven, true, false},    OpenMode::Continue, 34464,  "",       65536, false},
        {"-c: empty file started over", {file(0), ResumeAction::ContinueIfProven, true, false},         OpenMode::Truncate, 0,      "",       0,     false},
        {"Action 1 empties",            {file(5000), ResumeAction::StartOver, false, false},            OpenMode::Truncate, 0,      "",       0,     false},
        {"Action 2 refuses",            {file(5000), ResumeAction::Refuse, false, false},               OpenMode::None,     0,      "",       0,     true},
        {"Action 3 keeps",              {ownPartial(500, 900), ResumeAction::KeepAndRename, false, false}, OpenMode::FreeName, 0,   "",       0,     false},
        {"own map: its first hole",     {mapped(true), ResumeAction::ContinueIfProven, false, false},   OpenMode::Continue, 300,    "\"v1\"", 0,     false},
        {"own map, -c: its first hole", {mapped(true), ResumeAction::ContinueIfProven, true, false},    OpenMode::Continue, 300,    "\"v1\"", 0,     false},
        {"map of another address kept", {mapped(false), ResumeAction::ContinueIfProven, true, false},   OpenMode::FreeName, 0,      "",       0,     false},
        {"map not of the file's size",  {mapped(true, 999), ResumeAction::ContinueIfProven, false, false}, OpenMode::FreeName, 0,   "",       0,     false},
        {"own map, Action 1 empties",   {mapped(true), ResumeAction::StartOver, false, false},          OpenMode::Truncate, 0,      "",       0,     false},
        {"start position: a new file",  {none, ResumeAction::ContinueIfProven, false, false, 300},      OpenMode::Create,   300,    "",       0,     false},
        {"start position: own kept",    {ownPartial(500, 900), ResumeAction::ContinueIfProven, true, false, 300}, OpenMode::FreeName, 300, "", 0,   false},
        {"start position: name in use", {none, ResumeAction::ContinueIfProven, false, true, 300},       OpenMode::FreeName, 300,    "",       0,     false},
        {"start position: Action 1",    {file(5000), ResumeAction::StartOver, false, false, 300},       OpenMode::Truncate, 300,    "",       0,     false},
        {"start position: Action 2",    {file(5000), ResumeAction::Refuse, false, false, 300},          OpenMode::None,     300,    "",       0,     true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RequestPlan plan = planRequest(c.in);
        // Worked out from the input and not listed in the table, so the rows without a start
        // position also check that the flag stays off.
        EXPECT_EQ(plan.fromPosition, c.in.startPosition > 0);
        EXPECT_EQ(plan.mode, c.mode);
        EXPECT_EQ(plan.rangeStart, c.rangeStart);
        EXPECT_EQ(plan.ifRange, QString::fromLatin1(c.ifRange));
        EXPECT_EQ(plan.compareLength, c.compareLength);
        EXPECT_EQ(plan.refused, c.refused);
    }
}

// Leaves the other facts at their defaults, so a test sets the one it is about and nothing else
// can sway the verdict.
ResponseFacts answer(quint32 status)
{
    ResponseFacts f;
    f.status = status;
    return f;
}

// Both ends are inclusive, as in a Content-Range header: 500 to 899 of 900 is 400 bytes and
// reaches the end. Without a validator argument the answer names no version.
ResponseFacts partial(quint64 first, quint64 last, std::optional<quint64> total,
                      const char* validator = "")
{
    ResponseFacts f = answer(206);
    f.rangeFirst = first;
    f.rangeLast = last;
    f.rangeTotal = total;
    f.validator = QString::fromLatin1(validator);
    return f;
}

// All rows are judged against a file of 500 bytes, which the plans are built to fit: own goes on
// at 500, and asked starts at 400 with 100 bytes to compare, ending at 500 as well.
TEST(JudgeResponse, OnlyAResponseCarryingTheResourceTouchesTheFile)
{
    // Asks for no range, which is why a 206 to it fails.
    const RequestPlan create{};
    RequestPlan noFile;
    // With no file of its own to protect, this plan accepts a 206 to a range that the caller asked
    // for, though the plan itself names none.
    noFile.mode = OpenMode::None;
    RequestPlan own;
    own.mode = OpenMode::Continue;
    own.own = true;
    own.rangeStart = 500;
    // The version the held bytes belong to. A 206 that names another, or none, may not be
    // appended, since the file would then mix two versions.
    own.ifRange = QStringLiteral("\"v1\"");
    RequestPlan asked;
    asked.mode = OpenMode::Continue;
    asked.rangeStart = 400;
    asked.compareLength = 100;
    ResponseFacts head = answer(200);
    head.head = true;
    ResponseFacts encoded = partial(500, 899, 900);
    // Range and total fit the plan, so the encoding alone is what fails it: the positions of an
    // encoded answer count encoded bytes, not the file's.
    encoded.encoded = true;
    // Shorter than the 500 bytes held, so with -c there is nothing to add and the file stays. The
    // 3000 of longWhole is more than is held, so that answer starts the file over.
    ResponseFacts shortWhole = answer(200);
    shortWhole.contentLength = 300;
    ResponseFacts longWhole = answer(200);
    longWhole.contentLength = 3000;
    // clang-format off
    const struct {
        const char* name;
        RequestPlan plan;
        ResponseFacts facts;
        // Decides how the end of a file is read. With -c a 416 means that nothing is left to
        // fetch; for an own partial without it the same status leads to another request.
        bool continueAsked;
        // Append needs a 206 that starts where the plan asked. With -c, 400-499 of 500 ends where
        // the file does and leaves nothing to do, while 400-999 of 1000 goes beyond it and is
        // appended.
        Verdict verdict;
        // Truncate goes with each Retry here, so the next request is for the whole file into an
        // emptied one; the other verdicts carry None.
        OpenMode retryMode;
    } cases[] = {
        {"200 written",                      create, answer(200),                   false, Verdict::Write,       OpenMode::None},
        {"100 fails",                        create, answer(100),                   false, Verdict::Fail,        OpenMode::None},
        {"204 no body",                      create, answer(204),                   false, Verdict::NoBody,      OpenMode::None},
        {"205 no body",                      create, answer(205),                   false, Verdict::NoBody,      OpenMode::None},
        {"HEAD no body",                     create, head,                          false, Verdict::NoBody,      OpenMode::None},
        {"unrequested 304 fails",            create, answer(304),                   false, Verdict::Fail,        OpenMode::None},
        {"302 not followed fails",           create, answer(302),                   false, Verdict::Fail,        OpenMode::None},
        {"404 fails",                        create, answer(404),                   false, Verdict::Fail,        OpenMode::None},
        {"500 fails",                        create, answer(500),                   false, Verdict::Fail,        OpenMode::None},
        {"unrequested 206 fails",            create, partial(0, 99, 100),           false, Verdict::Fail,        OpenMode::None},
        {"206 to the caller's own range",    noFile, partial(100, 199, 1000),       false, Verdict::Write,       OpenMode::None},
        {"206 where asked appends",          own,    partial(500, 899, 900, "\"v1\""), false, Verdict::Append,   OpenMode::None},
        {"206 elsewhere fails",              own,    partial(0, 899, 900),          false, Verdict::Fail,        OpenMode::None},
        {"206 encoded fails",                own,    encoded,                       false, Verdict::Fail,        OpenMode::None},
        {"206 of another version restarts",  own,    partial(500, 899, 900, "\"v2\""), false, Verdict::Retry,    OpenMode::Truncate},
        {"206 without validator restarts",   own,    partial(500, 899, 900),        false, Verdict::Retry,       OpenMode::Truncate},
        {"own: 200 starts over",             own,    answer(200),                   false, Verdict::StartOver,   OpenMode::None},
        {"own: 416 asks again",              own,    answer(416),                   false, Verdict::Retry,       OpenMode::Truncate},
        {"-c: 416 nothing to do",            asked,  answer(416),                   true,  Verdict::NothingToDo, OpenMode::None},
        {"-c: 206 ending at the file",       asked,  partial(400, 499, 500),        true,  Verdict::NothingToDo, OpenMode::None},
        {"-c: 206 beyond the file",          asked,  partial(400, 999, 1000),       true,  Verdict::Append,      OpenMode::None},
        {"-c: 200 not longer",               asked,  shortWhole,                    true,  Verdict::NothingToDo, OpenMode::None},
        {"-c: 200 longer starts over",       asked,  longWhole,                     true,  Verdict::StartOver,   OpenMode::None},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 500 is the length of the file already there, the same for every row.
        const ResponseVerdict v = judgeResponse(c.plan, c.facts, 500, c.continueAsked);
        EXPECT_EQ(v.verdict, c.verdict);
        EXPECT_EQ(v.retryMode, c.retryMode);
    }
}

// A file fetched in parts is continued only by its first hole of the same
// version: its full size never makes it look whole.
TEST(JudgeResponse, AMappedFileTakesOnlyItsFirstHoleOfTheSameVersion)
{
    // Made by planRequest and not by hand, so the range from 300 and the "v1" validator are what a
    // mapped file really leads to. The inputs left out keep their defaults: no -c, no running
    // transfer, no start position.
    const RequestPlan plan = planRequest({mapped(true), ResumeAction::ContinueIfProven});
    // If the plan were not a mapped one, the rows below would test an ordinary partial file, whose
    // verdicts differ.
    ASSERT_TRUE(plan.mapped);
    ResponseFacts encoded = partial(300, 999, 1000, "\"v1\"");
    // The range and the validator are the right ones, so the encoding alone turns the answer down.
    // For an own partial without a map the same fault fails the download; here it leads to a fresh
    // start.
    encoded.encoded = true;
    // clang-format off
    const struct {
        const char* name;
        ResponseFacts facts;
        // Append is given for one answer alone, the hole with the validator held. An unusable 206
        // leads to a retry, while a plain error such as 404 still fails and leaves the held parts
        // for later.
        Verdict verdict;
        OpenMode retryMode;
    } cases[] = {
        {"206 of the hole",            partial(300, 999, 1000, "\"v1\""), Verdict::Append,    OpenMode::None},
        {"206 without validator",      partial(300, 999, 1000),           Verdict::Retry,     OpenMode::Truncate},
        {"206 of another version",     partial(300, 999, 1000, "\"v2\""), Verdict::Retry,     OpenMode::Truncate},
        {"206 of another length",      partial(300, 1999, 2000),          Verdict::Retry,     OpenMode::Truncate},
        {"206 from elsewhere",         partial(0, 999, 1000),             Verdict::Retry,     OpenMode::Truncate},
        {"206 encoded",                encoded,                           Verdict::Retry,     OpenMode::Truncate},
        {"200: changed, started over", answer(200),                       Verdict::StartOver, OpenMode::None},
        {"416 asks again",             answer(416),                       Verdict::Retry,     OpenMode::Truncate},
        {"404 fails",                  answer(404),                       Verdict::Fail,      OpenMode::None},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 1000 is both the file's size and the total, so a judgement by length would call the file
        // complete; the 200 and 416 rows show that it is not taken so.
        const ResponseVerdict v = judgeResponse(plan, c.facts, 1000, false);
        EXPECT_EQ(v.verdict, c.verdict);
        EXPECT_EQ(v.retryMode, c.retryMode);
    }
}

// A part from a start position goes to a file of its own, whatever the
// server sends; an error's body is kept only where asked, and never in place
// of the resource's answer to a range.
TEST(JudgeResponse, APartFromAStartPositionAndKeptErrorBodies)
{
    const RequestPlan create{};
    RequestPlan position;
    position.mode = OpenMode::Create;
    position.rangeStart = 300;
    // Sets this plan apart from one that continues a file: its range also starts past 0, but no
    // earlier bytes are held, so there is nothing to append to or compare.
    position.fromPosition = true;
    RequestPlan noFile;
    noFile.mode = OpenMode::None;
    RequestPlan own;
    own.mode = OpenMode::Continue;
    own.own = true;
    own.rangeStart = 500;
    ResponseFacts longWhole = answer(200);
    // From position 300, a whole answer of 1000 bytes has its first 300 skipped and the other 700
    // written.
    longWhole.contentLength = 1000;
    ResponseFacts shortWhole = answer(200);
    // The edge case: 300 bytes are numbers 0-299, so the answer ends just before position 300 and
    // holds nothing to write.
    shortWhole.contentLength = 300;
    ResponseFacts head = answer(404);
    // An answer to HEAD has no body, so there is nothing to keep even where keeping was asked for.
    head.head = true;
    // clang-format off
    const struct {
        const char* name;
        RequestPlan plan;
        ResponseFacts facts;
        // Affects errors only: 404 and 500 become ErrorBody, while a 302 fails as before. A 416
        // keeps its own meaning for a continued file, and without an output file there is nowhere
        // to keep a body.
        bool keepErrorBody;
        Verdict verdict;
        // How many bytes to drop from the front of the body. It is 300 when a 200 brings the whole
        // resource, even one of unknown length, and 0 for a 206, which already starts at the
        // position.
        quint64 skip;
    } cases[] = {
        {"206 from the position",        position, partial(300, 999, 1000), false, Verdict::Write,       0},
        {"206 from elsewhere fails",     position, partial(0, 999, 1000),   false, Verdict::Fail,        0},
        {"200: the bytes before skipped", position, longWhole,              false, Verdict::Write,       300},
        {"200 of unknown length",        position, answer(200),             false, Verdict::Write,       300},
        {"200 ending before it",         position, shortWhole,              false, Verdict::NothingToDo, 0},
        {"416: nothing from there",      position, answer(416),             false, Verdict::NothingToDo, 0},
        {"404 fails",                    position, answer(404),             false, Verdict::Fail,        0},
        {"404 kept from a position",     position, answer(404),             true,  Verdict::ErrorBody,   0},
        {"404 kept",                     create,   answer(404),             true,  Verdict::ErrorBody,   0},
        {"500 kept",                     create,   answer(500),             true,  Verdict::ErrorBody,   0},
        {"302 never kept",               create,   answer(302),             true,  Verdict::Fail,        0},
        {"416 to a continued file",      own,      answer(416),             true,  Verdict::Retry,       0},
        {"no file, nothing kept",        noFile,   answer(404),             true,  Verdict::Fail,        0},
        {"HEAD, nothing kept",           create,   head,                    true,  Verdict::Fail,        0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ResponseVerdict v = judgeResponse(c.plan, c.facts, 500, false, c.keepErrorBody);
        EXPECT_EQ(v.verdict, c.verdict);
        EXPECT_EQ(v.skip, c.skip);
    }
}

// The unit is read without regard to case, and either the span or the total may be unknown. Spans
// that run backwards or past the total are refused.
TEST(ContentRange, ReadsSpanAndTotal)
{
    // clang-format off
    const struct {
        const char* text;
        bool ok;
        std::optional<quint64> first, last, total;
    } cases[] = {
        {"bytes 0-99/100",   true,  0,            99,           100},
        {"BYTES 5-9/*",      true,  5,            9,            std::nullopt},
        {"bytes */1000",     true,  std::nullopt, std::nullopt, 1000},
        {"bytes 9-5/100",    false, std::nullopt, std::nullopt, std::nullopt},
        {"bytes 0-100/100",  false, std::nullopt, std::nullopt, std::nullopt},
        {"items 0-1/2",      false, std::nullopt, std::nullopt, std::nullopt},
        {"bytes 5/100",      false, std::nullopt, std::nullopt, std::nullopt}, // no dash: the total not kept either
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // New for each row, so that a refused text can be seen to leave all three values empty and
        // nothing carries over from the row before.
        ContentRange range;
        EXPECT_EQ(parseContentRange(QString::fromLatin1(c.text), range), c.ok);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
        EXPECT_EQ(range.total, c.total);
    }
}

// A range may be joined to held bytes only if both are the same to the byte, which a weak ETag
// does not promise.
TEST(StrongValidator, PrefersAStrongETagAndNeverTakesAWeakOne)
{
    EXPECT_EQ(strongValidator(QStringLiteral("\"abc\""), QStringLiteral("Mon")),
              QStringLiteral("\"abc\""));
    // The weak ETag is passed over and the date returned just as it was given.
    EXPECT_EQ(strongValidator(QStringLiteral("W/\"abc\""), QStringLiteral("Mon")),
              QStringLiteral("Mon"));
    // With neither a strong ETag nor a date the result is empty, and the weak tag is not used as a
    // last resort.
    EXPECT_EQ(strongValidator(QStringLiteral("W/\"abc\""), {}), QString());
}

} // namespace
