/*
 * Implements the file object for one KXCZ member. It is pooled, holds its own copies of the record
 * and the entry, and raises the driver's open count when one is given. The member is extracted
 * whole on the first read or read_all and then served from memory. Seek and skip only move the
 * position, and they are bounded by the recorded size.
 */
#include "kxvfs/Drivers/kxcz_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kx/object_pool.h"
#include "kx_log/log.h"
#include "kxvfs/Drivers/kxcz_driver.h"
#include "kxvfs/Drivers/kxcz_extract.h"

namespace kxvfs {

namespace {
kx::ObjectPool& file_pool() {
    static kx::ObjectPool pool("kxvfs\\Drivers\\KXCZFile", sizeof(KXCZFile), 512);
    return pool;
}
}  // namespace

KXCZFile* KXCZFile::create(KXCZDriver* driver, const KXCZRecord& record, const KXCZEntry& entry,
                           std::atomic<std::uint64_t>* open_count, const FileMeta* meta) {
    void* slot = file_pool().acquire();
    return slot ? new (slot) KXCZFile(driver, record, entry, open_count, meta) : nullptr;
}

KXCZFile::KXCZFile(KXCZDriver* driver, const KXCZRecord& record, const KXCZEntry& entry,
                   std::atomic<std::uint64_t>* open_count, const FileMeta* meta)
    : driver_(driver), record_(record), entry_(entry), open_count_(open_count), meta_(meta) {
    // A null count pointer is allowed; the file is then simply not counted.
    if (open_count_)
        open_count_->fetch_add(1);
}

KXCZFile::~KXCZFile() {
    if (open_count_)
        open_count_->fetch_sub(1);
}

void KXCZFile::release() {
    // After release() the object is destroyed and its slot is back in the pool.
    this->~KXCZFile();
    file_pool().release(this);
}

const char* KXCZFile::path() {
    // This is the archive's path, not the member's.
    return driver_->archive().path().c_str();
}

bool KXCZFile::make_content() {
    // Once extracted, the content is kept. After a failure content_ stays null, so the next call
    // tries again.
    if (content_)
        return true;
    // An empty buffer is created and then grown by the extraction to the size it needs.
    kx::BufferPtr buffer = kx::MemBuffer::create(0);
    if (!buffer) {
        kx_log_printf("KXCORESTATIC", KX_LOG_DEBUG, "Not enough memory to read %s", entry_.path.c_str());
        return false;
    }
    content_ = extract_kxcz_member(driver_->archive(), driver_->archive_size(), record_, entry_.path.c_str(), buffer);
    return static_cast<bool>(content_);
}

std::uint64_t KXCZFile::read(void* destination, std::uint64_t n) {
    if (!make_content() || content_->size() <= position_)
        return 0;
    // With 10 bytes of content, position 8 and n 5, two bytes are copied and the position becomes
    // 10.
    std::uint64_t k = std::min(n, content_->size() - position_);
    std::memcpy(destination, content_->data() + position_, k);
    position_ += k;
    return k;
}

bool KXCZFile::seek(std::uint64_t position) {
    // Seeking to exactly the recorded size, the end, is allowed.
    if (position > record_.size)
        return false;
    position_ = position;
    return true;
}

kx::BufferPtr KXCZFile::read_all() {
    // If extraction fails, the result is null.
    make_content();
    return content_;
}

bool KXCZFile::skip(std::uint64_t n) {
    // With size 10 and position 7, skipping 4 fails and skipping 3 succeeds.
    if (record_.size - position_ < n)
        return false;
    position_ += n;
    return true;
}

bool KXCZFile::find_string_meta(const char* key, const char** out) {
    // The metadata may be null when the member has none.
    return kxvfs::find_string_meta(meta_, key, out);
}

bool KXCZFile::find_float_meta(const char* key, double* out) {
    return kxvfs::find_float_meta(meta_, key, out);
}

bool KXCZFile::find_int_meta(const char* key, std::int64_t* out) {
    return kxvfs::find_int_meta(meta_, key, out);
}

}  // namespace kxvfs
