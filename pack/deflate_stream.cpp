/*
 * Drives one zlib stream from start to Z_FINISH, handing its output on piece by piece. All pieces
 * share one buffer, so a sink must use or copy the bytes before it returns.
 */
#include "pack/deflate_stream.h"

namespace vantrel {

DeflateStream::~DeflateStream() {
    if (started_) deflateEnd(&stream_);
}

Status DeflateStream::start(int level, int window_bits, gz_header* gzip) {
    if (deflateInit2(&stream_, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return library_error("the deflate encoder cannot start");
    // Set before the header step, so that the destructor frees zlib's state even if that step
    // fails.
    started_ = true;
    if (gzip && deflateSetHeader(&stream_, gzip) != Z_OK) return library_error("the gzip header cannot be set");
    return ok_status();
}

Status DeflateStream::set_dictionary(std::span<const std::byte> dictionary) {
    if (deflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(dictionary.data()),
                             static_cast<uInt>(dictionary.size())) != Z_OK)
        return library_error("the deflate dictionary cannot be set");
    return ok_status();
}

Status DeflateStream::run(std::span<const std::byte> in, int flush, const Sink& sink) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
    stream_.avail_in = static_cast<uInt>(in.size());
    for (;;) {
        stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
        stream_.avail_out = static_cast<uInt>(buffer_.size());
        int rc = deflate(&stream_, flush);
        // Z_BUF_ERROR is let through: when output fills all 8192 bytes exactly, the loop runs
        // again and may find nothing left, which gives the sink an empty piece and ends the run.
        if (rc == Z_STREAM_ERROR) return library_error("the deflate encoder failed");
        VT_TRY(sink(std::span(buffer_).first(buffer_.size() - stream_.avail_out)));
        // Without Z_FINISH, room left over means all input was taken.
        if (flush == Z_FINISH ? rc == Z_STREAM_END : stream_.avail_out != 0) return ok_status();
    }
}

}  // namespace vantrel
