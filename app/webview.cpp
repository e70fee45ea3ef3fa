/*
 * Keeps an address and an optional stream as the current document and loads nothing itself.
 */
#include "webview.h"

#include <utility>

namespace korva
{

TWebView::TWebView(QWidget* parent) : QWidget(parent) {}

QString TWebView::userAgent() const
{
    return userAgent_;
}

void TWebView::setUserAgent(const QString& agent)
{
    userAgent_ = agent;
}

void TWebView::navigate(const QString& address)
{
    address_ = address;
    stream_.reset();
}

bool TWebView::loadFromStream(std::shared_ptr<QIODevice> stream)
{
    if (!stream)
        return false;
    // Has to come before stream_ is assigned, because navigate() resets it.
    if (!hasDocument())
        navigate(QStringLiteral("about:blank"));
    // Only an open random-access device can be rewound; others are kept as they are.
    if (stream->isOpen() && !stream->isSequential())
        stream->seek(0);
    stream_ = std::move(stream);
    return true;
}

bool TWebView::hasDocument() const
{
    return !address_.isEmpty() || stream_ != nullptr;
}

QString TWebView::address() const
{
    return address_;
}

std::shared_ptr<QIODevice> TWebView::documentStream() const
{
    return stream_;
}

} // namespace korva
