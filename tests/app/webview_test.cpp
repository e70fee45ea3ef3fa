/*
 * Checks that a web view shares the caller's in-memory stream as its document instead of copying
 * it. Loading rewinds the stream and opens a blank page only if no address is open yet, navigating
 * drops the document, and a null stream is refused without touching what is loaded.
 */
#include "webview.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace korva
{
namespace
{

// A completed download handed over as a memory stream, read to its end.
std::shared_ptr<QBuffer> downloadedStream(qsizetype size)
{
    auto stream = std::make_shared<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    stream->write(QByteArray(size, 'x'));
    return stream;
}

TEST(TWebView, KeepsStreamWithoutCopying)
{
    TWebView view;
    auto stream = downloadedStream(64 << 20);
    // constData does not detach, so taking this pointer cannot itself cause the copy the test
    // looks for.
    const char* bytes = stream->buffer().constData();
    ASSERT_TRUE(view.loadFromStream(stream));
    EXPECT_EQ(view.documentStream().get(), stream.get());
    // One owner is the test, the other is the view.
    EXPECT_EQ(stream.use_count(), 2);
    // The data was neither detached nor read: the same block, rewound.
    EXPECT_EQ(stream->buffer().constData(), bytes);
    EXPECT_EQ(stream->pos(), 0);
}

TEST(TWebView, LoadOpensBlankPageFirstWhenWithoutDocument)
{
    TWebView view;
    EXPECT_FALSE(view.hasDocument());
    ASSERT_TRUE(view.loadFromStream(downloadedStream(10)));
    EXPECT_EQ(view.address(), QStringLiteral("about:blank"));

    view.navigate(QStringLiteral("https://example.org/"));
    EXPECT_EQ(view.documentStream(), nullptr);
    ASSERT_TRUE(view.loadFromStream(downloadedStream(10)));
    EXPECT_EQ(view.address(), QStringLiteral("https://example.org/"));
}

TEST(TWebView, NullStreamChangesNothing)
{
    TWebView view;
    auto stream = downloadedStream(10);
    view.loadFromStream(stream);
    EXPECT_FALSE(view.loadFromStream(nullptr));
    EXPECT_EQ(view.documentStream(), stream);
}

} // namespace
} // namespace korva
