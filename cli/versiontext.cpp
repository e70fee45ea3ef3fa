#include "versiontext.h"

namespace korva::cli
{

namespace
{

QString marked(bool present, const QString& word)
{
    return (present ? QLatin1Char('+') : QLatin1Char('-')) + word;
}

} // namespace

QStringList featureWords(const platform::LibraryFeatures& f)
{
    // Addresses in other encodings (iconv) and hosts in ACE form are this
    // program's own; it has no translations, no signatures, no metalinks and
    // no one-time FTP passwords.
    return {marked(f.asyncResolver, QStringLiteral("cares")),
            marked(f.digest, QStringLiteral("digest")),
            marked(false, QStringLiteral("gpgme")),
            marked(f.https, QStringLiteral("https")),
            marked(f.ipv6, QStringLiteral("ipv6")),
            marked(true, QStringLiteral("iri")),
            marked(f.largeFiles, QStringLiteral("large-file")),
            marked(false, QStringLiteral("metalink")),
            marked(false, QStringLiteral("nls")),
            marked(f.ntlm, QStringLiteral("ntlm")),
            marked(false, QStringLiteral("opie")),
            marked(f.publicSuffixes, QStringLiteral("psl")),
            f.tlsLibrary.isEmpty() ? QStringLiteral("-ssl")
                                   : QStringLiteral("+ssl/") + QString::fromLatin1(f.tlsLibrary)};
}

QString versionTextFor(const platform::LibraryFeatures& features)
{
    QString text = QStringLiteral("korvalink-get 0.1.0\n\n");
    // wget's lines: each word and a blank, a new line once the words of one
    // use up 72 columns counting two for each.
    const QStringList words = featureWords(features);
    for (qsizetype i = 0; i < words.size();) {
        for (int left = 72; left > 0 && i < words.size(); ++i) {
            text += words[i] + QLatin1Char(' ');
            left -= int(words[i].size()) + 2;
        }
        text += QLatin1Char('\n');
    }
    return text + QLatin1Char('\n');
}

} // namespace korva::cli
