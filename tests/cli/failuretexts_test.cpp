// The lines korvalink-get prints for a failed try: wget's for the failures it
// knows, ours in its style for the rest, and never the window's texts.
#include "curlresult.h"
#include "failuretexts.h"
#include "jobresult.h"
#include "texts.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

using core::JobOutcome;
using net::NetOutcome;

// Only the job part is filled in; the net result and start failure keep their defaults. The
// meaning of code follows the outcome: an errno value for FileFailed, the HTTP status for
// HttpStatus, and 0 where the outcome has no number to carry.
core::DownloadEnd jobEnd(JobOutcome outcome, int code = 0)
{
    core::DownloadEnd end;
    end.job = {outcome, code};
    return end;
}

// A transfer failure needs both halves: the job says Transport, and the net result says what went
// wrong. The default CURLE_OK suits outcomes such as HeaderTooLarge, which are told by the outcome
// alone.
core::DownloadEnd netEnd(NetOutcome outcome, CURLcode code = CURLE_OK, bool readingHead = false)
{
    core::DownloadEnd end = jobEnd(JobOutcome::Transport);
    end.net = net::NetResult::of(outcome, code);
    // Set after the assignment above, which replaces the whole net result and would otherwise wipe
    // the flag.
    end.net.readingHead = readingHead;
    return end;
}

// readingHead can change the message for the same code: the cases below expect CURLE_OUT_OF_MEMORY
// with it set to read as a response header that is too large.
core::DownloadEnd curlEnd(CURLcode code, bool readingHead = false)
{
    return netEnd(NetOutcome::CurlFailure, code, readingHead);
}

// The curl code stays CURLE_OK, so the problem alone has to select the lines: Authority expects
// two ERROR lines, HostName a single line without the "not trusted" one.
core::DownloadEnd certificateEnd(net::CertificateProblem problem)
{
    core::DownloadEnd end = netEnd(NetOutcome::CertificateRefused);
    end.net.certificate = problem;
    return end;
}

// The job and net parts stay at their defaults, so the start failure is what tells the story. For
// BodyUnreadable the code is an errno value; Unparsable needs none and leaves it 0.
core::DownloadEnd startEnd(core::StartFailure failure, int code = 0)
{
    core::DownloadEnd end;
    end.startFailure = failure;
    end.startCode = code;
    return end;
}

// Shared starting point for both tests. Flags such as saving, answered and pinnedKey, and the
// redirect location, are not set here, so a case that depends on one must change it itself.
FailureFacts factsFor(const core::DownloadEnd& end)
{
    FailureFacts facts;
    facts.end = end;
    facts.path = QStringLiteral("f.bin");
    // Several expected lines are cut from this address: the host appears as ‘files.example’
    // without its port, and the refused folder as ‘d’. The https scheme is what makes a redirect
    // to http a refused one.
    facts.url = QStringLiteral("https://files.example:8443/d/f.bin");
    facts.bodyFile = QStringLiteral("body.txt");
    // A fixed moment, because the malformed status line prints the time and is compared character
    // for character.
    facts.time = QDateTime(QDate(2026, 12, 16), QTime(10, 22, 30));
    return facts;
}

// Each row gives one set of facts, the stage and the full text expected for it. The stage is part
// of the result: an empty reply is Awaiting by default, yet Reported over FTP or once the server
// has answered, though the line is the same.
TEST(FailureTexts, WgetsLinesForEachFailure)
{
    using S = FailureStage;
    using P = net::CertificateProblem;
    struct Case {
        const char* name;
        FailureFacts facts;
        S stage;
        const char* lines;
    };
    // Works on a fresh set of facts for each row, so a change made for one case cannot leak into
    // the next.
    const auto with = [](const core::DownloadEnd& end, auto change) {
        FailureFacts facts = factsFor(end);
        change(facts);
        return facts;
    };
    // With saving set, a full disk gives just the "Cannot write to" line; without it, a line with
    // the file name and the reason comes first.
    const auto saving = [](FailureFacts& f) { f.saving = true; };
    // Without verbose the empty line between the two messages of an unopened file disappears; the
    // savingBrief row shows that a failure while saving reads the same either way.
    const auto brief = [](FailureFacts& f) { f.verbose = false; };
    const auto savingBrief = [](FailureFacts& f) {
        f.saving = true;
        f.verbose = false;
    };
    const auto plainFtp = [](FailureFacts& f) { f.url = QStringLiteral("ftp://h/f"); };
    const auto answered = [](FailureFacts& f) { f.answered = true; };
    const auto pinned = [](FailureFacts& f) { f.pinnedKey = true; };
    // Checks that the password is masked and the escape character printed as %1B, while the space
    // stays. That space also ends the \x1b escape, which would otherwise take the following b as
    // another hex digit.
    const auto secret = [](FailureFacts& f) {
        f.url = QStringLiteral("http://u:secret@h/a\x1b b");
        f.location = QStringLiteral("foo://u:secret@h/\x1b");
    };
    const auto toPlainHttp = [](FailureFacts& f) { f.location = QStringLiteral("http://h/f.bin"); };
    // clang-format off
    const Case cases[] = {
        {"disk full",          with(jobEnd(JobOutcome::FileFailed, ENOSPC), saving),      S::Reported, "Cannot write to ‘f.bin’ (No space left on device).\n"},
        {"disk full, -nv",     with(jobEnd(JobOutcome::FileFailed, ENOSPC), savingBrief), S::Reported, "Cannot write to ‘f.bin’ (No space left on device).\n"},
        {"file not opened",    factsFor(jobEnd(JobOutcome::FileFailed, ENOENT)),          S::Reported, "f.bin: No such file or directory\n\nCannot write to ‘f.bin’ (No such file or directory).\n"},
        {"not opened, -nv",    with(jobEnd(JobOutcome::FileFailed, EISDIR), brief),       S::Reported, "f.bin: Is a directory\nCannot write to ‘f.bin’ (Is a directory).\n"},
        {"body file missing",  factsFor(startEnd(core::StartFailure::BodyUnreadable, ENOENT)),  S::Reported, "BODY data file ‘body.txt’ missing: No such file or directory\n"},
        {"body in no folder",  factsFor(startEnd(core::StartFailure::BodyUnreadable, ENOTDIR)), S::Reported, "BODY data file ‘body.txt’ missing: No such file or directory\n"},
        {"body a folder",      factsFor(startEnd(core::StartFailure::BodyUnreadable, EISDIR)),  S::Reported, "BODY data file ‘body.txt’ missing: Permission denied\n"},
        {"body, no memory",    factsFor(startEnd(core::StartFailure::BodyUnreadable, ENOMEM)),  S::Reported, "korvalink-get: memory exhausted\n"},
        {"TLS failed",         factsFor(curlEnd(CURLE_SSL_CONNECT_ERROR)),                S::Connected, "Unable to establish SSL connection.\n"},
        {"unknown issuer",     factsFor(certificateEnd(P::Authority)),                    S::Connected, "ERROR: The certificate of ‘files.example’ is not trusted.\nERROR: The certificate of ‘files.example’ doesn't have a known issuer.\n"},
        {"other host name",    factsFor(certificateEnd(P::HostName)),                     S::Connected, "The certificate's owner does not match hostname ‘files.example’\n"},
        {"expired",            factsFor(certificateEnd(P::Date)),                         S::Connected, "ERROR: The certificate of ‘files.example’ is not trusted.\nERROR: The certificate of ‘files.example’ has expired.\nThe certificate has expired\n"},
        {"revoked",            factsFor(certificateEnd(P::Revoked)),                      S::Connected, "ERROR: The certificate of ‘files.example’ is not trusted.\nERROR: The certificate of ‘files.example’ has been revoked.\n"},
        {"other, answered",    with(certificateEnd(P::Other), answered),                  S::Connected, "ERROR: The certificate of ‘files.example’ is not trusted.\n"},
        {"pinned key",         with(curlEnd(CURLE_SSL_PINNEDPUBKEYNOTMATCH), pinned),     S::Connected, "The public key does not match pinned public key!\n"},
        {"malformed status",   factsFor(curlEnd(CURLE_WEIRD_SERVER_REPLY, true)),         S::Awaiting, "-1\n2026-12-16 10:22:30 ERROR -1: Malformed status line.\n"},
        {"no data",            factsFor(curlEnd(CURLE_PARTIAL_FILE)),                     S::Awaiting, "No data received.\n"},
        {"no data, FTP",       with(curlEnd(CURLE_GOT_NOTHING), plainFtp),                S::Reported, "No data received.\n"},
        {"no data, answered",  with(curlEnd(CURLE_RECV_ERROR), answered),                 S::Reported, "No data received.\n"},
        {"head too large",     factsFor(netEnd(NetOutcome::HeaderTooLarge)),              S::Awaiting, "Read error (Response header too large) in headers.\n"},
        {"header line too large", factsFor(curlEnd(CURLE_OUT_OF_MEMORY, true)),           S::Awaiting, "Read error (Response header too large) in headers.\n"},
        {"bad address",        with(curlEnd(CURLE_URL_MALFORMAT), secret),                S::Reported, "http://u:*password*@h/a%1B b: Invalid URL.\n"},
        {"address not started", with(startEnd(core::StartFailure::Unparsable), secret),   S::Reported, "http://u:*password*@h/a%1B b: Invalid URL.\n"},
        {"redirect not taken", with(netEnd(NetOutcome::RedirectFailed), secret),          S::Reported, "Location: foo://u:*password*@h/%1B [following]\nfoo://u:*password*@h/%1B: Unsupported scheme ‘foo’.\n"},
        {"https to http",      with(netEnd(NetOutcome::RedirectFailed), toPlainHttp),     S::Reported, "Redirection from HTTPS to HTTP refused.\n"},
        {"folder refused",     factsFor(curlEnd(CURLE_REMOTE_ACCESS_DENIED)),             S::Reported, "No such directory ‘d’.\n"},
        {"FTP start past end", with(curlEnd(CURLE_BAD_DOWNLOAD_RESUME), plainFtp),        S::Reported, "Unknown error 0x801901A0.\n"},
        {"unknown code",       factsFor(curlEnd(CURLE_SEND_ERROR)),                       S::Awaiting, "No data received.\n"},
        {"unplanned data",     factsFor(jobEnd(JobOutcome::Unplanned)),                   S::Reported, "Unknown error.\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FailureMessage message = failureMessage(c.facts);
        EXPECT_EQ(message.stage, c.stage);
        EXPECT_EQ(message.lines.toStdString(), std::string(c.lines));
    }
}

// Whatever the end, neither the window's "Ошибка: <number>" form nor the text
// the design's table gives that end reaches korvalink-get's lines.
TEST(FailureTexts, NeverTheWindowsTexts)
{
    // Takes in each number between CURLE_OK and CURL_LAST, the end marker, both while reading the
    // head and not, so codes without a line of their own are tried too.
    std::vector<core::DownloadEnd> ends;
    for (int code = CURLE_OK + 1; code < CURL_LAST; ++code)
        for (const bool readingHead : {false, true})
            ends.push_back(curlEnd(CURLcode(code), readingHead));
    // CurlFailure and CertificateRefused are left out here because the loops around this one build
    // them with their details.
    for (const NetOutcome outcome :
         {NetOutcome::HeaderTooLarge, NetOutcome::UndecodableBody, NetOutcome::RedirectFailed,
          NetOutcome::TooManyRedirects, NetOutcome::NoHandle})
        ends.push_back(netEnd(outcome));
    for (const net::CertificateProblem problem :
         {net::CertificateProblem::HostName, net::CertificateProblem::Date,
          net::CertificateProblem::Revoked, net::CertificateProblem::Authority,
          net::CertificateProblem::Other})
        ends.push_back(certificateEnd(problem));
    // HttpStatus and FileFailed appear with two codes each, since their text may depend on the
    // number.
    for (const auto& [outcome, code] :
         std::initializer_list<std::pair<JobOutcome, int>>{{JobOutcome::TimedOut, 0},
                                                           {JobOutcome::HttpStatus, 404},
                                                           {JobOutcome::HttpStatus, 503},
                                                           {JobOutcome::FileFailed, ENOSPC},
                                                           {JobOutcome::FileFailed, EACCES},
                                                           {JobOutcome::FileVanished, 0},
                                                           {JobOutcome::Incomplete, 0},
                                                           {JobOutcome::Unplanned, 0},
                                                           {JobOutcome::OutOfMemory, 0}})
        ends.push_back(jobEnd(outcome, code));
    for (const core::DownloadEnd& end : ends) {
        // Joins the job outcome and the net result into the one code that the window's text is
        // looked up by.
        const HRESULT result = jobResult(end.job, platform::resultFromNet(end.net));
        SCOPED_TRACE(result);
        const QString lines = failureMessage(factsFor(end)).lines;
        // Looks for the bare word, so the form is caught whatever number follows it.
        EXPECT_FALSE(lines.contains(QStringLiteral("Ошибка"))) << lines.toStdString();
        const QString windowText = ResultCodeToText(result);
        // A text in the numbered form is already covered by the check above; what remains is a
        // text written for this very end. An empty one would fail the test, as every string
        // contains the empty string.
        if (!windowText.startsWith(QStringLiteral("Ошибка"))) {
            EXPECT_FALSE(lines.contains(windowText)) << lines.toStdString();
        }
    }
}

} // namespace
} // namespace korva::cli
