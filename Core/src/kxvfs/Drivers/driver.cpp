/*
 * Stores the base driver's id and its four strings. A null text becomes an empty string, so tag(),
 * source(), requested_source() and mount_point() always return a usable C string.
 */
#include "kxvfs/Drivers/driver.h"

namespace kxvfs {

namespace {
const char* text_or_empty(const char* text) {
    return text ? text : "";
}
}  // namespace

IDriver::IDriver(std::uint64_t id, const char* requested_source, const char* source, const char* mount_point,
                 const char* tag)
    : tag_(text_or_empty(tag)),
      source_(text_or_empty(source)),
      requested_source_(text_or_empty(requested_source)),
      mount_point_(text_or_empty(mount_point)),
      id_(id) {}

}  // namespace kxvfs
