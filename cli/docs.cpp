/*
 * Turns the text of --help into a roff manual page, and the list of option spellings into a bash
 * script. The page is put together in order: a fixed head, then the help text from its first
 * heading on, passed line by line through manLine, then a fixed list of exit statuses. manLine
 * recognises lines by their layout alone, so the page depends on how helpText lays out its columns
 * and headings. No state is kept between calls.
 */
#include "docs.h"

#include "getoptions.h"

#include <QRegularExpression>
#include <QStringList>

namespace korva::cli
{

namespace
{

// Text safe in roff: backslashes doubled, hyphens as minus signs, and a line
// that would start with a control character guarded.
QString roff(QString text)
{
    // Backslashes go first: the hyphen step adds backslashes of its own, which would otherwise be
    // escaped again and show up in the page.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // Only the first character is checked, so text has to be a single line. The prefix \& prints
    // nothing but keeps roff from reading the line as a request.
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

// One option line of --help ("  -c,  --continue   continue ...") as a
// tagged paragraph; a heading ("Download:") as a subsection.
QString manLine(const QString& line)
{
    // The description follows the last run of two or more blanks.
    static const QRegularExpression option(QStringLiteral("^\\s+(-.*\\S)\\s{2,}(\\S.*)$"));
    // The first group is greedy, so "  -c,  --continue   continue" splits before the description
    // and not after "-c,". simplified() then closes the inner gap, giving "-c, --continue".
    const QRegularExpressionMatch m = option.match(line);
    if (m.hasMatch())
        return QStringLiteral(".TP\n\\fB%1\\fR\n%2\n")
            .arg(roff(m.captured(1).simplified()), roff(m.captured(2)));
    // Headings start in the first column; an indented line that ends in a colon is not one. Lines
    // of neither shape add nothing to the page.
    if (line.endsWith(QLatin1Char(':')) && !line.startsWith(QLatin1Char(' ')))
        return QStringLiteral(".SS %1\n").arg(roff(line.chopped(1)));
    return {};
}

} // namespace

QString manPage()
{
    QString page = QStringLiteral(
        ".TH KORVALINK-GET 1 \"\" \"Korvalink\" \"User Commands\"\n"
        ".SH NAME\n"
        "korvalink\\-get \\- download files, in wget's place\n"
        ".SH SYNOPSIS\n"
        "\\fBkorvalink\\-get\\fR [\\fIOPTION\\fR]... [\\fIURL\\fR]...\n"
        ".SH DESCRIPTION\n"
        "korvalink\\-get downloads each URL into the current folder, one after another, "
        "under the name wget gives it. It takes wget's options, reads wget's startup files "
        "(/etc/wgetrc, then $WGETRC or ~/.wgetrc) and ends with wget's exit statuses.\n"
        ".SH OPTIONS\n");
    bool inOptions = false;
    // Once set, inOptions stays set, so usage lines before the first heading are left out and the
    // heading itself is kept.
    for (const QString& line : helpText().split(QLatin1Char('\n'))) {
        // The options start at the first heading.
        inOptions = inOptions || (line.endsWith(QLatin1Char(':')) && !line.startsWith(' '));
        if (inOptions)
            page += manLine(line);
    }
    // These statuses are written out by hand, so a change to the exit statuses has to be repeated
    // here.
    page += QStringLiteral(".SH EXIT STATUS\n"
                           ".TP\n0\nno problem\n"
                           ".TP\n1\na generic error, or an address without scheme or host\n"
                           ".TP\n2\nthe command line or a startup file could not be read\n"
                           ".TP\n3\na file could not be read or written\n"
                           ".TP\n4\nthe network failed\n"
                           ".TP\n5\nthe server's certificate was not accepted\n"
                           ".TP\n6\nthe credentials were refused\n"
                           ".TP\n8\nthe server answered with an error\n"
                           ".TP\n130\ninterrupted; partial files stay for \\fB\\-c\\fR\n"
                           ".SH SEE ALSO\n"
                           "\\fBwget\\fR(1)\n");
    return page;
}

QString bashCompletion()
{
    // The spellings replace %1 inside single quotes, separated by blanks as compgen -W expects, so
    // a spelling may hold neither a quote nor a blank.
    return QStringLiteral("# bash completion for korvalink-get\n"
                          "_korvalink_get()\n"
                          "{\n"
                          "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
                          "    if [[ $cur == -* ]]; then\n"
                          "        COMPREPLY=($(compgen -W '%1' -- \"$cur\"))\n"
                          "    else\n"
                          "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                          "    fi\n"
                          "}\n"
                          "complete -o filenames -F _korvalink_get korvalink-get\n")
        .arg(optionSpellings().join(QLatin1Char(' ')));
}

} // namespace korva::cli
