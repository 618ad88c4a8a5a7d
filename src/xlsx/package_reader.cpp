/*
 * Opens a zip package through libzip, finds its parts by name and streams their inflated bytes.
 * PackageReader holds the archive and the name index; PartStream borrows that archive, so a stream
 * must be closed before its reader. Unencrypted deflated or stored parts are taken raw, then
 * inflated and checked here, while libzip decodes the others. With prefetch a worker thread does
 * the reading and passes filled chunks to read() through two queues guarded by one mutex; without
 * it read() does the work on the caller's thread.
 */
#include "xlsx/package_reader.h"

#include "xlsx/workbook_kind.h"
#include "xlsx/zip_entry_names.h"

#include <QFile>

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace xlsx::detail {

namespace {

constexpr std::size_t PREFETCH_CHUNK = 256 * 1024;
// Bounds how far the worker runs ahead: 4 chunks of 256 KB, so 1 MB of inflated data per
// prefetching stream.
constexpr std::size_t PREFETCH_CHUNKS = 4;

QString zip_error_text(zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); }

QString part_name(std::string_view name) { return QString::fromUtf8(name.data(), qsizetype(name.size())); }

// Shared by the whole process; 0 means no injected failure. The end of any InjectedOpenError sets
// it back to 0.
std::atomic<int> injected_open_error{0};

// The system refused to open the file for reading: no permission, or (on Windows)
// another program holds it open without sharing it. libzip reports Windows errors as
// errno values where it has one and as 10000 + the Windows code otherwise.
bool is_access_refusal(zip_error_t* e)
{
    if (zip_error_code_zip(e) != ZIP_ER_OPEN)
        return false;
    const int system = zip_error_code_system(e);
    if (system == EACCES || system == EPERM)
        return true;
#ifdef _WIN32
    constexpr int SHARING_VIOLATION = 10000 + 32, LOCK_VIOLATION = 10000 + 33;
    return system == SHARING_VIOLATION || system == LOCK_VIOLATION;
#else
    return false;
#endif
}

} // namespace

InjectedOpenError::InjectedOpenError(int system_error) { injected_open_error = system_error; }

InjectedOpenError::~InjectedOpenError() { injected_open_error = 0; }

zip_t* open_zip_read_only(const QString& path, zip_error_t* error)
{
    zip_t* archive = nullptr;
#ifdef _WIN32
    // libzip's plain zip_open takes a narrow path; the wide source keeps any file name.
    zip_source_t* source = zip_source_win32w_create(reinterpret_cast<const wchar_t*>(path.utf16()), 0, -1, error);
#else
    zip_source_t* source = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, error);
#endif
    if (source) {
        archive = zip_open_from_source(source, ZIP_RDONLY, error);
        // The archive takes over the source only when opening succeeds; after a failure it is
        // still ours to free.
        if (!archive)
            zip_source_free(source);
    }
    return archive;
}

PackageReader::~PackageReader() { close(); }

bool PackageReader::open(const QString& path, QString* error)
{
    close();
    // Asked before libzip sees the file, so that its text for the user wins over a bare zip error.
    // An empty text means go on.
    if (const QString not_a_package = not_a_workbook_text(path); !not_a_package.isEmpty()) {
        *error = not_a_package;
        return false;
    }
    zip_error_t e;
    zip_error_init(&e);
    archive_ = open_zip_read_only(path, &e);
    // Acts only on a file that did open. Closing it makes archive_ null, so the injected error
    // takes the same path below as a real refusal.
    if (const int injected = injected_open_error.load(); injected && archive_) {
        close();
        zip_error_set(&e, ZIP_ER_OPEN, injected);
    }
    if (!archive_) {
        *error = is_access_refusal(&e)
                     ? workbook_kind_text(WorkbookKind::Unreadable, path)
                     : QStringLiteral("file is not a valid xlsx package (zip error: %1)").arg(zip_error_text(&e));
        zip_error_fini(&e);
        return false;
    }
    zip_error_fini(&e);
    index_part_names();
    return true;
}

void PackageReader::index_part_names()
{
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    parts_.reserve(std::size_t(std::max<zip_int64_t>(count, 0)));
    // A negative count skips the loop, and an entry whose name libzip cannot give stays out of the
    // index, so find() cannot return it.
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* name = zip_get_name(archive_, zip_uint64_t(i), 0))
            parts_.add(name, i);
}

void PackageReader::close()
{
    if (archive_) {
        // Discarding releases the archive without writing anything back, which is all a read-only
        // archive needs.
        zip_discard(archive_);
        archive_ = nullptr;
    }
    parts_.clear();
}

std::int64_t PackageReader::find(std::string_view name) const
{
    return archive_ && !name.empty() ? parts_.find(name) : -1;
}

bool PackageReader::read_part(std::int64_t index, std::string_view name, std::string& out, std::size_t limit,
                              QString* error) const
{
    PartStream stream;
    if (!stream.open(*this, index, name, false, error))
        return false;
    out.clear();
    // The recorded size may lie, so the limit caps what is reserved on its word.
    out.reserve(std::min<std::uint64_t>(stream.recorded_size(), limit) + 1);
    char chunk[64 * 1024];
    for (;;) {
        const std::ptrdiff_t n = stream.read(chunk, sizeof chunk);
        if (n < 0) {
            *error = stream.error();
            return false;
        }
        if (n == 0)
            return true;
        // Checked against the bytes really inflated and before they are appended, so `out` does
        // not grow past the limit. After a failure here or in read() it holds the beginning of the
        // part. The shift turns bytes into MB: 67108864 >> 20 is 64.
        if (out.size() + std::size_t(n) > limit) {
            *error = QStringLiteral("part %1 is too large (more than %2 MB)").arg(part_name(name)).arg(limit >> 20);
            return false;
        }
        out.append(chunk, std::size_t(n));
    }
}

// Decoding state of a part read raw. `deflated` also tells the destructor that `zs` was
// initialised and has to be ended.
struct PartStream::Raw {
    bool deflated = false;
    z_stream zs{};
    std::vector<unsigned char> input = std::vector<unsigned char>(256 * 1024);
    // input_done: the package has no more compressed bytes; stream_end: inflate met the end mark
    // of the data; finished: the end was reached and compared with the record, and later reads
    // give 0.
    bool input_done = false, stream_end = false, finished = false;
    std::uint32_t crc = 0, expected_crc = 0;
    bool crc_known = false;
    std::uint64_t produced = 0, expected_size = 0;
    bool size_known = false;

    ~Raw()
    {
        if (deflated)
            inflateEnd(&zs);
    }
};

PartStream::PartStream() = default;

// The worker has to be joined before the members go: destroying a joinable std::thread terminates
// the program.
PartStream::~PartStream() { close(); }

bool PartStream::open(const PackageReader& package, std::int64_t index, std::string_view name, bool prefetch,
                      QString* error)
{
    close();
    name_.assign(name);
    zip_stat_t st;
    zip_stat_init(&st);
    const bool stat_ok = zip_stat_index(package.archive(), zip_uint64_t(index), 0, &st) == 0;
    if (stat_ok && (st.valid & ZIP_STAT_SIZE))
        recorded_size_ = st.size;
    // The raw path needs both the method and the encryption to be known; if either is not, libzip
    // decodes the part.
    const bool plain = stat_ok && (st.valid & ZIP_STAT_COMP_METHOD) && (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
                       && st.encryption_method == ZIP_EM_NONE
                       && (st.comp_method == ZIP_CM_DEFLATE || st.comp_method == ZIP_CM_STORE);
    if (plain) {
        raw_ = std::make_unique<Raw>();
        raw_->deflated = st.comp_method == ZIP_CM_DEFLATE;
        raw_->crc_known = st.valid & ZIP_STAT_CRC;
        raw_->expected_crc = st.crc;
        raw_->size_known = st.valid & ZIP_STAT_SIZE;
        raw_->expected_size = st.size;
        // Negative window bits select bare deflate data, as zip entries hold it, without a zlib
        // header.
        if (raw_->deflated && inflateInit2(&raw_->zs, -MAX_WBITS) != Z_OK) {
            // Keeps ~Raw from calling inflateEnd on a stream that was not set up.
            raw_->deflated = false;
            *error = QStringLiteral("cannot read part %1 (out of memory)").arg(part_name(name));
            raw_.reset();
            return false;
        }
    }
    // With ZIP_FL_COMPRESSED libzip hands out the stored bytes as they are, which leaves inflating
    // and checking to read_raw().
    file_ = zip_fopen_index(package.archive(), zip_uint64_t(index), plain ? ZIP_FL_COMPRESSED : 0);
    if (!file_) {
        *error = QStringLiteral("cannot read part %1 (zip error: %2)")
                     .arg(part_name(name), zip_error_text(zip_get_error(package.archive())));
        return false;
    }
    prefetch_ = prefetch;
    if (prefetch_) {
        chunks_.resize(PREFETCH_CHUNKS);
        for (std::size_t k = 0; k < PREFETCH_CHUNKS; ++k) {
            chunks_[k].data.resize(PREFETCH_CHUNK);
            free_.push_back(k);
        }
        // Started last: file_, raw_, the chunks and the free queue are complete before the worker
        // can see them.
        worker_ = std::thread([this] { inflate_ahead(); });
    }
    return true;
}

void PartStream::close()
{
    // The worker uses file_, raw_ and the chunks without the lock, so it is joined before any of
    // them is released. If it is in the middle of a chunk, the join waits for that chunk.
    if (worker_.joinable()) {
        {
            // Set under the mutex, so that the flag cannot change between the worker's test of it
            // and its going to sleep, which would lose the wake-up.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    chunks_.clear();
    free_.clear();
    filled_.clear();
    // Reset so that the stream can be opened again; a stop_ left true would end the next worker at
    // once.
    worker_done_ = worker_failed_ = stop_ = false;
    current_ = SIZE_MAX;
    current_pos_ = 0;
    if (file_) {
        zip_fclose(file_);
        file_ = nullptr;
    }
    raw_.reset();
}

std::ptrdiff_t PartStream::fail_read(const QString& why)
{
    error_ = QStringLiteral("damaged part %1 (zip error: %2)").arg(part_name(name_), why);
    return -1;
}

// `size` must be above 0, because a round that produces no bytes is taken as the end of the part.
std::ptrdiff_t PartStream::read_raw(char* buffer, std::size_t size)
{
    Raw& r = *raw_;
    if (r.finished)
        return 0;
    std::size_t produced = 0;
    if (!r.deflated) {
        const zip_int64_t n = zip_fread(file_, buffer, size);
        if (n < 0)
            return fail_read(zip_error_text(zip_file_get_error(file_)));
        produced = std::size_t(n);
    } else {
        r.zs.next_out = reinterpret_cast<Bytef*>(buffer);
        // zlib counts in 32-bit uInt, so one call fills at most 1 GB. The subtraction after the
        // loop must use the same cap: of 65536 bytes asked, 1000 left over means 64536 produced.
        r.zs.avail_out = uInt(std::min<std::size_t>(size, 1u << 30));
        while (r.zs.avail_out > 0 && !r.stream_end) {
            // New input is fetched only once the old is used up, since the block is overwritten
            // from its start.
            if (r.zs.avail_in == 0 && !r.input_done) {
                const zip_int64_t n = zip_fread(file_, r.input.data(), r.input.size());
                if (n < 0)
                    return fail_read(zip_error_text(zip_file_get_error(file_)));
                r.input_done = n == 0;
                r.zs.next_in = r.input.data();
                r.zs.avail_in = uInt(n);
            }
            // Z_BUF_ERROR only says that no progress was possible. It is fatal when the input is
            // exhausted too, for then the end mark can no longer come; otherwise the loop goes on.
            const int z = inflate(&r.zs, Z_NO_FLUSH);
            if (z == Z_STREAM_END)
                r.stream_end = true;
            else if (z == Z_BUF_ERROR && r.input_done && r.zs.avail_in == 0)
                return fail_read(QStringLiteral("the compressed data ends early"));
            else if (z != Z_OK && z != Z_BUF_ERROR)
                return fail_read(QString::fromUtf8(r.zs.msg ? r.zs.msg : "bad compressed data"));
        }
        produced = std::min<std::size_t>(size, 1u << 30) - r.zs.avail_out;
    }
    if (produced > 0) {
        // The checksum runs over the inflated bytes, chunk by chunk, starting from 0, as the
        // package records it.
        r.crc = std::uint32_t(libdeflate_crc32(r.crc, buffer, produced));
        r.produced += produced;
        return std::ptrdiff_t(produced);
    }
    // The end: the part must be what the package recorded.
    r.finished = true;
    if ((r.crc_known && r.crc != r.expected_crc) || (r.size_known && r.produced != r.expected_size))
        return fail_read(QStringLiteral("CRC error"));
    return 0;
}

// Runs on the worker when prefetching and on the caller's thread otherwise, so only one thread at
// a time uses file_ and raw_.
std::ptrdiff_t PartStream::read_direct(char* buffer, std::size_t size)
{
    if (raw_)
        return read_raw(buffer, size);
    const zip_int64_t n = zip_fread(file_, buffer, size);
    if (n < 0) {
        error_ = QStringLiteral("damaged part %1 (zip error: %2)").arg(part_name(name_), zip_error_text(zip_file_get_error(file_)));
        return -1;
    }
    return std::ptrdiff_t(n);
}

void PartStream::inflate_ahead()
{
    for (;;) {
        std::size_t k;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
            if (stop_)
                return;
            k = free_.front();
            free_.pop_front();
        }
        // Done without the lock: chunk k is in neither queue now, so it belongs to this thread
        // alone.
        const std::ptrdiff_t n = read_direct(chunks_[k].data.data(), chunks_[k].data.size());
        {
            std::lock_guard lock(mutex_);
            // The end and a failure both stop the worker. Chunks filled earlier stay queued, and
            // error_ was written before this lock is taken, so the caller can read it once it has
            // seen worker_failed_.
            if (n <= 0) {
                worker_done_ = true;
                worker_failed_ = n < 0;
            } else {
                chunks_[k].size = std::size_t(n);
                filled_.push_back(k);
            }
        }
        changed_.notify_all();
        if (n <= 0)
            return;
    }
}

std::ptrdiff_t PartStream::read(char* buffer, std::size_t size)
{
    if (!file_)
        return -1;
    if (!prefetch_)
        return read_direct(buffer, size);
    std::size_t copied = 0;
    while (copied < size) {
        if (current_ == SIZE_MAX) {
            std::unique_lock lock(mutex_);
            if (copied > 0 && filled_.empty())
                break; // hand over what we have rather than wait
            changed_.wait(lock, [this] { return !filled_.empty() || worker_done_; });
            // Nothing queued after the wait means the worker is done. A failure thus shows only
            // after all good chunks before it have been handed out.
            if (filled_.empty()) {
                if (copied > 0)
                    break;
                return worker_failed_ ? -1 : 0;
            }
            current_ = filled_.front();
            filled_.pop_front();
            current_pos_ = 0;
        }
        // Read without the lock, as a chunk taken from filled_ is the caller's until it goes back
        // to free_.
        const Chunk& chunk = chunks_[current_];
        // A request for 100 KB with 30 KB left in the chunk copies 30 KB, returns the chunk and
        // takes up the next one only if it is already filled.
        const std::size_t take = std::min(size - copied, chunk.size - current_pos_);
        std::memcpy(buffer + copied, chunk.data.data() + current_pos_, take);
        copied += take;
        current_pos_ += take;
        if (current_pos_ == chunk.size) {
            {
                std::lock_guard lock(mutex_);
                free_.push_back(current_);
            }
            changed_.notify_all();
            current_ = SIZE_MAX;
        }
    }
    return std::ptrdiff_t(copied);
}

} // namespace xlsx::detail
