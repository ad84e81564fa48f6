// Unformatted sequential record files: each record is a 4-byte little-endian
// byte count, the data, and the same count again; no file header and no end
// marker. TOPAZ rasters and the model's unformatted input files use them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kvl {

enum class RecStatus { ok, eof, bad };

// Reads the next record into `data`. `eof` at a clean end of the file;
// `bad` for a truncated record, a count larger than what the file still
// holds, or a trailing count that differs from the leading one.
RecStatus uf_read_record(std::FILE* fp, std::vector<unsigned char>& data);

// Reads the first `want` bytes of the next record into `dest` and passes
// over the rest of it, so that a record longer than the reader needs is
// read in its first part. `bad` for a record shorter than `want` and for
// the faults uf_read_record finds; `eof` at a clean end of the file.
RecStatus uf_read_record_prefix(std::FILE* fp, void* dest, std::uint64_t want);

// Writes one record; false when the write fails.
bool uf_write_record(std::FILE* fp, const void* data, std::uint32_t nbytes);

// Little-endian scalars inside a record.
std::int32_t get_i32le(const unsigned char* p);
float get_f32le(const unsigned char* p);
void put_i32le(unsigned char* p, std::int32_t v);
void put_f32le(unsigned char* p, float v);

}  // namespace kvl
