#include "fax/page/TiffDeflate.h"

#include <zlib.h>

#include <limits>

namespace Fax {

namespace {

// Ends the stream however inflating ends.
class InflateStream {
public:
    InflateStream() { m_ready = inflateInit(&m_stream) == Z_OK; }
    ~InflateStream() {
        if (m_ready) inflateEnd(&m_stream);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
    bool Ready() const { return m_ready; }
    z_stream& Stream() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

}  // namespace

bool InflateZlib(const uint8_t* data, size_t size, size_t wanted, std::vector<uint8_t>& out) {
    out.assign(wanted, 0);
    InflateStream inflater;
    if (!inflater.Ready() || size > std::numeric_limits<uInt>::max() || wanted > std::numeric_limits<uInt>::max()) {
        out.clear();
        return false;
    }
    z_stream& stream = inflater.Stream();
    stream.next_in = const_cast<Bytef*>(data);  // zlib's interface is not const; it only reads
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(wanted);
    int result = Z_OK;
    while (result == Z_OK && stream.avail_out > 0 && stream.avail_in > 0) result = inflate(&stream, Z_NO_FLUSH);
    out.resize(wanted - stream.avail_out);
    return out.size() == wanted && (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR);
}

}  // namespace Fax
