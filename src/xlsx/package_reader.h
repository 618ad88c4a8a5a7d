#pragma once
#include "xlsx/xml_scanner.h"
#include "xlsx/zip_entry_names.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct zip;
struct zip_error;
struct zip_file;

// Read access to the parts of a zip package (an xlsx workbook) through libzip.
namespace xlsx::detail {

// Opens a ZIP file for reading, whatever letters its path holds (a wide path on
// Windows). nullptr, with `error` set, when it cannot.
zip* open_zip_read_only(const QString& path, zip_error* error);

class PackageReader {
public:
    PackageReader() = default;
    ~PackageReader();
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    // A file the system will not let us open (no read permission, or held locked by
    // another program) and a file that is no ZIP package at all (workbook_kind) are told
    // in the user's words, naming the file: they can act on it, and it must not pass for
    // a damaged file.
    bool open(const QString& path, QString* error);
    void close();
    bool is_open() const { return archive_ != nullptr; }

    // Entry number of a part ("xl/workbook.xml"), -1 when absent. Part names compare
    // without regard to case, as the package format wants, entries named with
    // backslashes count as their part (part_name_of_zip_entry), and of two entries of
    // one part the last counts (PartIndex).
    std::int64_t find(std::string_view name) const;
    // Reads a small part whole; a part that inflates to more than `limit` is refused.
    bool read_part(std::int64_t index, std::string_view name, std::string& out, std::size_t limit, QString* error) const;

    zip* archive() const { return archive_; }

private:
    void index_part_names();

    zip* archive_ = nullptr;
    PartIndex parts_;
};

// Fault injection for tests: while one lives, a package file that would open fails
// instead with `system_error` (an errno value), as the system reports it for a file that
// another program holds locked or that the user may not read. Root reads every file,
// so tests cannot always make that failure for real.
class InjectedOpenError {
public:
    explicit InjectedOpenError(int system_error);
    ~InjectedOpenError();
    InjectedOpenError(const InjectedOpenError&) = delete;
    InjectedOpenError& operator=(const InjectedOpenError&) = delete;
};

// One part inflated in chunks. With `prefetch` a second thread inflates the next
// chunks while the caller parses the current one; the package must not be used for
// anything else until the stream is closed.
class PartStream final : public ByteSource {
public:
    PartStream();
    ~PartStream() override;
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;

    bool open(const PackageReader& package, std::int64_t index, std::string_view name, bool prefetch, QString* error);
    void close();
    std::ptrdiff_t read(char* buffer, std::size_t size) override;
    // Why read() gave -1.
    QString error() const { return error_; }
    // Inflated size recorded in the package (a hint only; it may lie).
    std::uint64_t recorded_size() const { return recorded_size_; }

private:
    struct Chunk {
        std::vector<char> data;
        std::size_t size = 0;
    };
    std::ptrdiff_t read_direct(char* buffer, std::size_t size);
    std::ptrdiff_t read_raw(char* buffer, std::size_t size);
    std::ptrdiff_t fail_read(const QString& why);
    void inflate_ahead();

    zip_file* file_ = nullptr;
    // Deflated and stored parts are read raw and inflated here: zlib's inflate with a
    // faster checksum than libzip's, and reads of the package in big blocks. Other
    // methods go through libzip.
    struct Raw;
    std::unique_ptr<Raw> raw_;
    std::string name_;
    QString error_;
    std::uint64_t recorded_size_ = 0;

    // Prefetching: chunks go round from the inflating thread (`filled_`) to the
    // caller and back (`free_`).
    bool prefetch_ = false;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Chunk> chunks_;
    std::deque<std::size_t> free_, filled_; // chunk numbers; filled_ in input order
    bool worker_done_ = false;
    bool worker_failed_ = false;
    bool stop_ = false;
    std::size_t current_ = SIZE_MAX; // chunk the caller is reading
    std::size_t current_pos_ = 0;
};

} // namespace xlsx::detail
