#include "versiontext.h"

#include <gtest/gtest.h>

using korva::cli::featureWords;
using korva::cli::versionTextFor;
using korva::platform::LibraryFeatures;

namespace
{

LibraryFeatures everything(QByteArray tls)
{
    LibraryFeatures f;
    f.asyncResolver = f.digest = f.https = f.ipv6 = f.largeFiles = f.ntlm = f.publicSuffixes = true;
    f.tlsLibrary = std::move(tls);
    return f;
}

} // namespace

// Each word is marked by what the library offers; those this program never
// has stay "-", and IRI is its own.
TEST(VersionText, MarksEachOfWgetsFeaturesByTheLibrary)
{
    struct Case {
        const char* name;
        LibraryFeatures features;
        const char* words;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing",       LibraryFeatures{},          "-cares -digest -gpgme -https -ipv6 +iri -large-file -metalink -nls -ntlm -opie -psl -ssl"},
        {"all, OpenSSL",  everything("openssl"),      "+cares +digest -gpgme +https +ipv6 +iri +large-file -metalink -nls +ntlm -opie +psl +ssl/openssl"},
        {"all, GnuTLS",   everything("gnutls"),       "+cares +digest -gpgme +https +ipv6 +iri +large-file -metalink -nls +ntlm -opie +psl +ssl/gnutls"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(featureWords(c.features).join(' ').toStdString(), c.words);
    }
}

// wget's layout: a word and a blank each, a new line once a line's words use
// up 72 columns at two a word more than their length, then an empty line.
TEST(VersionText, WrapsTheWordsAsWgetDoes)
{
    EXPECT_EQ(versionTextFor(everything("openssl")).toStdString(),
              "korvalink-get 0.1.0\n\n"
              "+cares +digest -gpgme +https +ipv6 +iri +large-file -metalink -nls \n"
              "+ntlm -opie +psl +ssl/openssl \n\n");
}
