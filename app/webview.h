// The web-browser view of the hidden page control. It is never shown, so it
// renders nothing: it remembers the address it was sent to and holds on to the
// stream it was given as its document, without copying, parsing or laying out
// its contents (a finished download of several GiB stays where it is).
#pragma once

#include <QIODevice>
#include <QString>
#include <QWidget>
#include <memory>

namespace korva
{

class TWebView : public QWidget
{
    Q_OBJECT

public:
    explicit TWebView(QWidget* parent = nullptr);

    // The agent text the view would send with its requests.
    QString userAgent() const;
    void setUserAgent(const QString& agent);

    // Goes to address: it becomes the current address and the document is the
    // page there (any stream held before is let go). Always succeeds.
    void navigate(const QString& address);

    // Makes stream the document: opens "about:blank" first when the view has
    // no document yet, moves an open, seekable stream to its start and keeps a
    // shared reference to it. The address stays as it was. False, with the
    // view unchanged, for a null stream.
    bool loadFromStream(std::shared_ptr<QIODevice> stream);

    // True once the view has navigated somewhere or loaded a stream.
    bool hasDocument() const;
    // The current address; empty before the first navigation.
    QString address() const;
    // The stream held as the document; null when the document is a page.
    std::shared_ptr<QIODevice> documentStream() const;

private:
    QString userAgent_;
    QString address_;
    std::shared_ptr<QIODevice> stream_;
};

} // namespace korva
