// The command line of korvalink-get: wget's option names, meanings and parsing.
#pragma once

#include "exitstatus.h"
#include "rangesplit.h"
#include "retrypolicy.h"
#include "wgetrc.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace korva::cli
{

struct GetOptions {
    QStringList urls;
    QString inputFile;       // -i: addresses one a line, "-" for standard input
    QString directory = "."; // -P
    QString outputDocument;  // -O
    bool continuePartial = false;
    QString userAgent;
    bool userAgentSet = false;
    QStringList headers;
    QString user, password;
    bool askPassword = false;
    QString postData, postFile;
    bool postDataSet = false;
    QString method; // --method, upper-cased as it goes on the request line
    bool checkCertificate = true;
    QString proxy; // HOST:PORT
    int jobs = 1;  // -j: transfers at once; one after another by default, as wget does
    // Several connections for one file. A file uses min(split,
    // maxConnectionPerServer) connections, so both must be raised for more
    // than one; ranges below minSplitSize are not split further.
    int split = 1;                              // -s, --split
    int maxConnectionPerServer = 1;             // --max-connection-per-server: 1 to 16
    quint64 minSplitSize = defaultMinSplitSize; // -k, --min-split-size: 1M to 1024M
    bool quiet = false;
    bool showHelp = false;
    bool showVersion = false;

    // Logging. wget prints the verbose report unless -q or -nv says otherwise.
    bool debug = false;          // -d: print debugging information
    bool verbose = true;         // -v on, -nv off
    bool serverResponse = false; // -S: print the response headers
    QString outputFile;          // -o: write messages to this file instead of stderr
    QString appendOutput;        // -a: append messages to this file
    QString progressType;        // --progress: "bar" or "dot", maybe with ":style"; empty: default
    bool showProgress = false;   // --show-progress: the bar in any verbosity

    // Tries and time; spans in seconds, 0 for none.
    core::RetrySettings retry; // -t, --retry-connrefused, --retry-on-http-error, --waitretry, -w
    double dnsTimeout = 0;     // --dns-timeout (and -T)
    double connectTimeout = 0; // --connect-timeout (and -T)
    double readTimeout = 900;  // --read-timeout (and -T): longest silence while receiving
    // -T: the one span for finding the host and connecting; -1 once
    // --dns-timeout or --connect-timeout is given after it (the two add up).
    double timeout = -1;
    qint64 limitRate = 0; // --limit-rate: bytes per second over the whole run; 0: none

    // Checks before and after a download.
    int maxRedirect = 20;            // --max-redirect: redirects followed per address
    bool timestamping = false;       // -N: only a newer file on the server replaces ours
    bool useServerTimestamps = true; // --no-use-server-timestamps: keep the local time
    bool ifModifiedSince = true;     // --no-if-modified-since: -N compares the answer's head
    bool spider = false;             // --spider: ask whether files are there, save nothing
    qint64 startPosition = -1;   // --start-pos: fetch each file from this byte on; -1: not given
    bool contentOnError = false; // --content-on-error: save the bodies of error answers

    // FTP and file attributes.
    bool passiveFtp = true;       // --no-passive-ftp: active mode from the start
    QString ftpUser, ftpPassword; // --ftp-user, --ftp-password: before --user for FTP
    bool xattr = false;           // --xattr: the origin address in user.xdg.origin.url

    // Configuration.
    bool noConfig = false;       // --no-config: read no wgetrc at all
    QString configFile;          // --config: read this file instead of the usual ones
    QStringList executeCommands; // -e: wgetrc commands "name = value", in the order given

    // Naming and placing files.
    bool noClobber = false;             // -nc: keep existing files, do not download again
    bool contentDisposition = false;    // --content-disposition: name files by the header
    QString restrictFileNames = "unix"; // --restrict-file-names: comma-separated modes
    bool adjustExtension = false;       // -E: add .html / .css to such documents
    QString defaultPage = "index.html"; // --default-page: name for addresses ending in '/'
    bool trustServerNames = false;      // --trust-server-names: name by the last redirect
    bool createHostDirectories = true;  // -nH turns off; with -x, the host's folder
    bool createDirectories = true;      // -nd turns off: everything in one folder
    bool forceDirectories = false;      // -x: mirror the address's folders
    int cutDirs = 0;                    // --cut-dirs: leading address folders to drop
    bool protocolDirectories = false;   // --protocol-directories: "http/host/..."
    QString base;                       // -B: base address for relative -i entries

    // HTTP, cookies and .netrc
    QString referer;                 // --referer: sent as Referer with every request
    bool saveHeaders = false;        // --save-headers: the response head before the body
    QString httpUser, httpPassword;  // --http-user, --http-password: before --user for HTTP
    bool authNoChallenge = false;    // --auth-no-challenge: Basic sent without waiting
    bool netrc = true;               // --no-netrc: ~/.netrc left unread
    QString compression = "none";    // --compression: auto, gzip or none
    bool cookies = true;             // --no-cookies: neither sent nor kept
    QString loadCookies;             // --load-cookies: a cookies.txt read before the first request
    QString saveCookies;             // --save-cookies: the jar written there at the end
    bool keepSessionCookies = false; // --keep-session-cookies: session cookies saved too

    // Request body for --method.
    QString bodyData; // --body-data
    QString bodyFile; // --body-file
    bool bodyDataSet = false;

    // TLS, HSTS and proxy
    QString caCertificate;           // --ca-certificate: PEM bundle of trusted authorities
    QString caDirectory;             // --ca-directory: folder of hashed authority certificates
    QString certificate;             // --certificate: client certificate
    QString certificateType = "PEM"; // --certificate-type: PEM or DER (ASN1)
    QString privateKey;              // --private-key: the client certificate's key
    QString privateKeyType = "PEM";  // --private-key-type: PEM or DER (ASN1)
    QString pinnedPublicKey;         // --pinnedpubkey: key file or "sha256//" hashes
    QString crlFile;                 // --crl-file: revocation lists
    QString secureProtocol = "auto"; // --secure-protocol
    bool httpsOnly = false;          // --https-only: which links recursion follows; none here
    bool hsts = true;                // --no-hsts: neither apply nor keep HSTS policies
    QString hstsFile;                // --hsts-file: instead of ~/.wget-hsts
    bool noProxy = false;            // --no-proxy: connect directly whatever the variables say
    std::optional<QString> proxyUser, proxyPassword; // --proxy-user, --proxy-password
    // Startup-file commands that replace the proxy variables of the
    // environment (http_proxy = ...); an empty value means no proxy.
    std::optional<QString> httpProxy, httpsProxy, ftpProxy, noProxyDomains;

    // Addresses and file names in other encodings
    bool iri = true;                       // --no-iri: an address's bytes go out as given
    std::optional<QString> localEncoding;  // --local-encoding: of addresses and file names
    std::optional<QString> remoteEncoding; // --remote-encoding: of the server's names
};

struct ParsedCommandLine {
    std::optional<GetOptions> options; // empty when the line is wrong
    // When the line is wrong: the whole text for standard error, one or more
    // lines each ending in '\n', worded as wget words it (with the usage and
    // "Try ..." lines where wget prints them).
    QString error;
    // The exit status of a wrong line: wget's 2, or its 1 for a line without
    // an address and for an unknown "-n" form.
    ExitStatus status = ExitStatus::BadOptions;
};

// Reads arguments (without the program name) as wget reads them: bundled
// short options ("-qO-"), "-X value" and "-Xvalue", "--name=value" and
// "--name value", unambiguous prefixes of long names, "--no-NAME" and
// "--NAME=on|off" for switches, the two-letter "-n" forms ("-nv", "-nc",
// "-nH", "-nd"), and "--" ending the options. Unknown options, missing or
// malformed values, and a line without any address (unless -i, --help or
// --version is given) are errors.
// translateCommand, when given, turns each -e command into the options it
// stands for (or wget's error for it), which are taken where the -e stands,
// as wget applies them.
using CommandTranslator = std::function<StartupOptions(const QString& command)>;
ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                   const CommandTranslator& translateCommand = {});

// The connections one file is fetched over: --split, bounded by
// --max-connection-per-server.
int connectionsPerFile(const GetOptions& options);

// How long finding the host and connecting may take (0: no limit): -T's span,
// or --dns-timeout and --connect-timeout together.
double connectPhaseSeconds(const GetOptions& options);

// The text of --help (generated from the option table) and of --version.
QString helpText();
QString versionText();

// Every spelling the option table accepts, "--long", "--no-long" for
// switches and "-s" short forms, for shell completion and documentation.
QStringList optionSpellings();

} // namespace korva::cli
