// Bytes compressed the ways a server may send a body: gzip, deflate with the
// zlib header, raw deflate; and a large gzip stream of zeros made cheaply.
#pragma once

#include <QByteArray>

namespace korva::test
{

enum class Wrapper { Gzip, Zlib, Raw };

// data compressed into one stream with the given wrapper.
QByteArray deflated(const QByteArray& data, Wrapper wrapper);

// A gzip stream of size zero bytes (a multiple of 1 MiB), made from one
// compressed MiB repeated, so a GiB takes a fraction of a second.
QByteArray gzipOfZeros(qint64 size);

} // namespace korva::test
