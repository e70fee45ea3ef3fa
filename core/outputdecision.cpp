#include "outputdecision.h"

namespace korva
{

namespace
{

RequestPlan freeName()
{
    RequestPlan plan;
    plan.mode = OpenMode::FreeName;
    return plan;
}

// Continues entry from its end (own partial with a validator) or with an
// overlap of up to continueOverlap bytes compared first.
RequestPlan continuePlan(const ExistingEntry& entry, bool own)
{
    RequestPlan plan;
    plan.mode = OpenMode::Continue;
    plan.own = own;
    if (own && !entry.storedValidator.isEmpty()) {
        plan.rangeStart = entry.size;
        plan.ifRange = entry.storedValidator;
        return plan;
    }
    plan.rangeStart = entry.size > continueOverlap ? entry.size - continueOverlap : 0;
    plan.compareLength = entry.size - plan.rangeStart;
    return plan;
}

bool isOwnPartial(const ExistingEntry& entry)
{
    return entry.sameAddress && entry.storedTotal && entry.size < *entry.storedTotal;
}

ResponseVerdict verdict(Verdict v, OpenMode retry = OpenMode::None)
{
    return {v, retry};
}

// The own file of a range map, whole in length with parts missing: it is
// continued from its first missing byte; the response proves the version.
std::optional<RequestPlan> mappedPlan(const ExistingEntry& entry)
{
    const RangeMap& map = *entry.rangeMap;
    const std::vector<ByteRange> missing = map.missing();
    if (!entry.sameAddress || map.validator().isEmpty() || map.total() != entry.size ||
        missing.empty())
        return std::nullopt;
    RequestPlan plan;
    plan.mode = OpenMode::Continue;
    plan.own = true;
    plan.mapped = true;
    plan.mappedTotal = map.total();
    plan.rangeStart = missing.front().begin;
    if (missing.size() > 1)
        plan.rangeLast = missing.front().end - 1;
    plan.ifRange = map.validator();
    return plan;
}

// The answer to a request for a mapped file's first missing part: only that
// part of the same version continues it; anything else of the resource means
// it changed, and the file is started over.
ResponseVerdict judgeMapped(const RequestPlan& plan, const ResponseFacts& facts)
{
    if (facts.status == 206 && !facts.encoded && facts.rangeFirst == plan.rangeStart &&
        facts.rangeTotal == plan.mappedTotal && partOfVersion(plan.ifRange, facts.validator))
        return verdict(Verdict::Append);
    if (facts.status == 200)
        return verdict(Verdict::StartOver);
    return verdict(Verdict::Retry, OpenMode::Truncate);
}

// A 206: only the part that was asked for, unencoded and of the same
// resource, continues the file.
ResponseVerdict judgePartial(const RequestPlan& plan, const ResponseFacts& facts, quint64 fileSize,
                             bool continueAsked)
{
    // Without a file the part is what the caller's own range asked for.
    if (plan.mode == OpenMode::None)
        return verdict(Verdict::Write);
    if (plan.mode != OpenMode::Continue || facts.encoded || facts.rangeFirst != plan.rangeStart)
        return verdict(Verdict::Fail);
    // A file kept with its validator takes only a part that carries it: any
    // other may be of a changed resource, and the file is fetched anew.
    if (!plan.ifRange.isEmpty() && !partOfVersion(plan.ifRange, facts.validator))
        return verdict(Verdict::Retry, mismatchRetryMode(plan));
    if (facts.rangeTotal && *facts.rangeTotal <= fileSize)
        return continueAsked && !plan.own ? verdict(Verdict::NothingToDo)
                                          : verdict(Verdict::Retry, mismatchRetryMode(plan));
    return verdict(Verdict::Append);
}

// A 200 to a request that asked for a part: the server sent the whole
// resource (it ignores ranges, or If-Range found it changed).
ResponseVerdict judgeWholeForContinue(const RequestPlan& plan, const ResponseFacts& facts,
                                      quint64 fileSize)
{
    if (plan.own)
        return verdict(Verdict::StartOver);
    if (facts.contentLength && *facts.contentLength <= fileSize)
        return verdict(Verdict::NothingToDo);
    return verdict(Verdict::StartOver);
}

// The part of the resource from in.startPosition on, in a file of its own.
RequestPlan fromPosition(const PlanInputs& in)
{
    RequestPlan plan;
    plan.rangeStart = in.startPosition;
    plan.fromPosition = true;
    const bool taken = in.nameReserved || in.entry.kind != ExistingEntry::Kind::None;
    if (taken && in.action == ResumeAction::Refuse) {
        plan.mode = OpenMode::None;
        plan.refused = true;
    } else if (taken && in.action == ResumeAction::StartOver && !in.nameReserved &&
               in.entry.kind == ExistingEntry::Kind::RegularFile) {
        plan.mode = OpenMode::Truncate;
    } else if (taken) {
        plan.mode = OpenMode::FreeName;
    }
    return plan;
}

// The answer to a request from a start position: the part asked for, or the
// whole resource with the bytes before the position left out.
ResponseVerdict judgeFromPosition(const RequestPlan& plan, const ResponseFacts& facts)
{
    if (facts.status == 206)
        return !facts.encoded && facts.rangeFirst == plan.rangeStart ? verdict(Verdict::Write)
                                                                     : verdict(Verdict::Fail);
    // The position is at or past the end: there is nothing to fetch.
    if (facts.status == 416 || (facts.contentLength && *facts.contentLength <= plan.rangeStart))
        return verdict(Verdict::NothingToDo);
    ResponseVerdict whole = verdict(Verdict::Write);
    whole.skip = plan.rangeStart;
    return whole;
}

} // namespace

RequestPlan planRequest(const PlanInputs& in)
{
    const ExistingEntry& entry = in.entry;
    if (in.startPosition > 0)
        return fromPosition(in);
    if (in.nameReserved)
        return freeName();
    if (entry.kind == ExistingEntry::Kind::None)
        return {};
    if (entry.kind == ExistingEntry::Kind::Other)
        return in.action == ResumeAction::Refuse
                   ? RequestPlan{OpenMode::None, 0, {}, 0, false, true}
                   : freeName();
    switch (in.action) {
    case ResumeAction::Refuse:
        return {OpenMode::None, 0, {}, 0, false, true};
    case ResumeAction::StartOver:
        return {OpenMode::Truncate, 0, {}, 0, false, false};
    case ResumeAction::KeepAndRename:
        return freeName();
    case ResumeAction::ContinueIfProven:
        break;
    }
    // A file with a map holds holes where its size says data: only its own
    // map continues it.
    if (entry.rangeMap) {
        if (const std::optional<RequestPlan> plan = mappedPlan(entry))
            return *plan;
        return freeName();
    }
    if (isOwnPartial(entry))
        return continuePlan(entry, true);
    if (in.continueAsked && entry.size > 0)
        return continuePlan(entry, false);
    if (in.continueAsked)
        return {OpenMode::Truncate, 0, {}, 0, false, false};
    return freeName();
}

OpenMode mismatchRetryMode(const RequestPlan& plan)
{
    return plan.own ? OpenMode::Truncate : OpenMode::FreeName;
}

ResponseVerdict judgeResponse(const RequestPlan& plan, const ResponseFacts& facts, quint64 fileSize,
                              bool continueAsked, bool keepErrorBody)
{
    const quint32 s = facts.status;
    if (s < 200)
        return verdict(Verdict::Fail);
    if (s == 204 || s == 205 || (facts.head && s < 300))
        return verdict(Verdict::NoBody);
    const bool inRange = s == 206 || s == 416;
    if (s >= 400 && keepErrorBody && plan.mode != OpenMode::None && !facts.head &&
        !(inRange && (plan.fromPosition || plan.mode == OpenMode::Continue)))
        return verdict(Verdict::ErrorBody);
    if (plan.fromPosition && (s < 300 || s == 416))
        return judgeFromPosition(plan, facts);
    if (plan.mapped && (s < 300 || s == 416))
        return judgeMapped(plan, facts);
    if (s == 206)
        return judgePartial(plan, facts, fileSize, continueAsked);
    if (s == 416 && plan.mode == OpenMode::Continue)
        return plan.own ? verdict(Verdict::Retry, mismatchRetryMode(plan))
                        : verdict(Verdict::NothingToDo);
    if (s >= 300)
        return verdict(Verdict::Fail);
    if (plan.mode == OpenMode::Continue)
        return judgeWholeForContinue(plan, facts, fileSize);
    return verdict(Verdict::Write);
}

QString strongValidator(const QString& etag, const QString& lastModified)
{
    const QString tag = etag.trimmed();
    if (tag.size() >= 2 && tag.startsWith(QLatin1Char('"')) && tag.endsWith(QLatin1Char('"')))
        return tag;
    return lastModified.trimmed();
}

bool partOfVersion(const QString& fileValidator, const QString& partValidator)
{
    return !fileValidator.isEmpty() && partValidator == fileValidator;
}

namespace
{

std::optional<quint64> decimal(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 19)
        return std::nullopt;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return t.toULongLong();
}

} // namespace

bool parseContentRange(const QString& text, ContentRange& range)
{
    range = {};
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("bytes"), Qt::CaseInsensitive))
        return false;
    const QString rest = t.mid(5).trimmed();
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const QString span = rest.left(slash).trimmed();
    const QString total = rest.mid(slash + 1).trimmed();
    if (total != QLatin1String("*")) {
        range.total = decimal(total);
        if (!range.total)
            return false;
    }
    if (span == QLatin1String("*"))
        return range.total.has_value();
    const qsizetype dash = span.indexOf(QLatin1Char('-'));
    range.first = dash < 0 ? std::nullopt : decimal(span.left(dash));
    range.last = dash < 0 ? std::nullopt : decimal(span.mid(dash + 1));
    if (!range.first || !range.last || *range.last < *range.first ||
        (range.total && *range.last >= *range.total)) {
        range = {};
        return false;
    }
    return true;
}

} // namespace korva
