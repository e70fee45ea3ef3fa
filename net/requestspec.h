// What one request goes by, handed to a Request as a value when it is made.
// The owner has decided everything here: the address, the head and body, the
// credentials it may send, the checks it skips and the settings of the run.
#pragma once

#include "netsettings.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace korva::net
{

enum class Verb {
    Get,
    Post,   // the body goes with it
    Put,    // the body goes with it
    Custom, // RequestSpec::customVerb, with the body when there is one
};

// Credentials sent with the request, and the schemes libcurl may answer with
// (CURLAUTH_* bits). An empty user sends none.
struct Credentials {
    QByteArray user;
    QByteArray password;
    long schemes = 0;
    bool proxy = false; // they are the proxy's (407), not the origin's
};

// The schemes a redirect may lead to (bits).
enum RedirectScheme : unsigned {
    RedirectHttp = 1,
    RedirectHttps = 2,
    RedirectFtp = 4,
};

struct RequestSpec {
    // The address as libcurl takes it.
    QByteArray url;
    // An http or https address; otherwise FTP or a file, whose responses have
    // no head of their own.
    bool http = true;
    Verb verb = Verb::Get;
    // The verb of a Custom request; one that is not a token goes as GET, and
    // HEAD asks for the head alone.
    QByteArray customVerb;
    // The body of a Post, Put or Custom request: the owner keeps these bytes
    // unchanged until the request is closed or destroyed.
    const char* body = nullptr;
    std::uint64_t bodySize = 0;
    // The header lines to send, a CR/LF-separated block ("Name: value"); a
    // User-Agent line among them sets the agent, and lines for the proxy go to
    // the proxy alone.
    QByteArray headerBlock;
    Credentials credentials;
    // The schemes of the addresses a redirect may lead to.
    unsigned redirectSchemes = RedirectHttp | RedirectHttps | RedirectFtp;
    // FTP: the first byte asked for (REST); 0 for the whole file.
    std::uint64_t resumeFrom = 0;
    // TLS checks the owner's caller accepted to go without.
    bool skipPeerCheck = false;
    bool skipHostCheck = false;
    // The proxy for this address: an empty text for none; nullopt leaves
    // libcurl's proxy variables in charge.
    std::optional<QByteArray> proxy;
    // Keep the request head exactly as libcurl sends it (its debug output, a
    // cost on every transfer): Request::requestHead() then answers it.
    bool traceRequestHead = false;
    // libcurl's own verbose output on stderr (a debugging aid).
    bool verbose = false;
    // The listener is told straight after libcurl has returned to the event
    // the driver handles, not from a pass of the event loop of its own: for
    // owners that run no nested event loop (see requestlistener.h). Taken
    // when the request is made; a later sending keeps it.
    bool direct = false;
    // What the run's requests share; never null.
    NetSettingsPtr settings;
};

} // namespace korva::net
