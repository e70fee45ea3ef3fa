// A body the caller wants decoded. libcurl would inflate a whole network read
// at once, whatever the reader has taken, and hold what it cannot hand over;
// instead it gives the encoded bytes, and they are inflated here only into the
// room the reader has left below the pause limit.
#include "curlresult.h"
#include "httpextras.h"
#include "urlbinding.h"

namespace korva::platform
{

void UrlBinding::takeBody(const char* data, size_t length)
{
    if (!request_.codingChosen) {
        request_.codingChosen = true;
        const QByteArray coding = request_.headers.value("Content-Encoding").value_or(QByteArray());
        if (decodedBody(settings_->httpExtras, coding))
            request_.decoder = std::make_unique<BodyDecoder>(bodyCoding(coding));
    }
    if (!request_.decoder) {
        receive_->queue.append(data, length);
        request_.received += length;
    } else if (!request_.decoder->failed()) {
        // After a broken stream the rest is of no use: the binding stops.
        request_.decoder->append(data, length);
    }
}

ULONGLONG UrlBinding::heldBytes() const
{
    return receive_->queue.size() + (request_.decoder ? request_.decoder->waiting() : 0);
}

void UrlBinding::decodeHeld()
{
    if (request_.decoder)
        request_.received += request_.decoder->decodeInto(receive_->queue, pauseAbove, sliceBytes);
}

bool UrlBinding::decodeWaits() const
{
    return request_.decoder && request_.decoder->hasWork();
}

void UrlBinding::resumeReading()
{
    if (!request_.paused || !request_.easy || !driver_)
        return;
    request_.paused = false;
    readWatch_.resume();
    driver_->unpause(request_.easy);
}

std::optional<HRESULT> UrlBinding::bodyEnd() const
{
    // A body cut short fails as libcurl's own decoding would have failed it;
    // one that is not a stream of its coding says so.
    const HRESULT broken = resultFromCurl(CURLE_BAD_CONTENT_ENCODING, TransferStage::Other);
    const BodyDecoder* decoder = request_.decoder.get();
    if (decoder && decoder->failed())
        return resultUndecodableBody;
    // Bytes that came before a failure of the connection are decoded first.
    if (!request_.done || (decoder && decoder->hasWork()))
        return std::nullopt;
    if (request_.doneCode != CURLE_OK)
        return transferFailure();
    // The end of the stream did not come: a body its length or its chunks
    // show whole was sent so; one that only the close ends was cut short.
    if (decoder && !decoder->complete()) {
        const bool framed =
            request_.headers.value("Content-Length").has_value() ||
            request_.headers.value("Transfer-Encoding").value_or(QByteArray()).contains("chunked");
        return framed ? resultUndecodableBody : broken;
    }
    return S_OK;
}

} // namespace korva::platform
