/*
 * Turns .netrc text into a list of entries and fills in missing HTTP credentials from it. The
 * tokenizer keeps one position in the text, which both token reads and macro skipping move
 * forward, so a keyword's value must be read before the next keyword. Login and password values go
 * to the entry appended last. The lookup then works on the finished list alone.
 */
#include "netrc.h"

#include <optional>

namespace korva::cli
{

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Reads the .netrc text a token at a time, knowing where lines end (for
// comments and "macdef" bodies).
class NetrcTokens
{
public:
    explicit NetrcTokens(const QByteArray& text) : text_(text) {}

    // The next token, or nothing at the end.
    std::optional<QByteArray> next()
    {
        while (true) {
            while (at_ < text_.size() && isBlank(text_[at_]))
                ++at_;
            if (at_ >= text_.size())
                return std::nullopt;
            if (text_[at_] != '#')
                break;
            skipLine();
        }
        // A quote counts only as the first character, so a"b keeps its quote. An unclosed quoted
        // token runs on across lines to the end of the text.
        QByteArray token;
        const bool quoted = text_[at_] == '"';
        if (quoted)
            ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (quoted ? c == '"' : isBlank(c))
                break;
            // A backslash that ends the text has nothing to escape and stays in the token.
            if (c == '\\' && at_ + 1 < text_.size())
                ++at_;
            token += text_[at_++];
        }
        if (quoted && at_ < text_.size())
            ++at_;
        return token;
    }

    // Passes over a "macdef" body: the lines up to the first empty one.
    void skipMacro()
    {
        // Drops what is left of the macro name's line, which would otherwise be taken for the
        // body.
        skipLine();
        while (at_ < text_.size()) {
            const qsizetype end = text_.indexOf('\n', at_);
            const QByteArray line = text_.mid(at_, end < 0 ? -1 : end - at_).trimmed();
            at_ = end < 0 ? text_.size() : end + 1;
            if (line.isEmpty())
                return;
        }
    }

private:
    void skipLine()
    {
        const qsizetype end = text_.indexOf('\n', at_);
        at_ = end < 0 ? text_.size() : end + 1;
    }

    // Held by reference: the text must outlive the reader.
    const QByteArray& text_;
    qsizetype at_ = 0;
};

} // namespace

QList<NetrcEntry> parseNetrc(const QByteArray& text)
{
    QList<NetrcEntry> entries;
    NetrcTokens tokens(text);
    while (const auto token = tokens.next()) {
        if (*token == "machine") {
            entries.append(NetrcEntry{tokens.next().value_or(QByteArray()), {}, {}});
        } else if (*token == "default") {
            // Takes the login and password that follow, which would otherwise overwrite those of
            // the machine before.
            entries.append(NetrcEntry{});
        } else if (*token == "login" || *token == "password" || *token == "account") {
            // Read even when unused, so that a value such as "machine" is not taken for a keyword.
            const QByteArray value = tokens.next().value_or(QByteArray());
            if (entries.isEmpty())
                continue;
            if (*token == "login")
                entries.last().login = value;
            else if (*token == "password")
                entries.last().password = value;
        } else if (*token == "macdef") {
            tokens.next();
            tokens.skipMacro();
        }
        // Anything else is passed over, as wget passes it over with a warning.
    }
    return entries;
}

void completeFromNetrc(const QList<NetrcEntry>& entries, const QByteArray& host, QByteArray& user,
                       QByteArray& password)
{
    if (!user.isEmpty() && !password.isEmpty())
        return;
    for (const NetrcEntry& entry : entries) {
        if (entry.machine.isEmpty() || entry.machine.compare(host, Qt::CaseInsensitive) != 0)
            continue;
        if (user.isEmpty()) {
            user = entry.login;
            if (!entry.password.isEmpty())
                password = entry.password;
        } else {
            password = entry.login == user ? entry.password : QByteArray();
        }
        // The first entry for the host decides, even if a later one has the matching login.
        return;
    }
}

} // namespace korva::cli
