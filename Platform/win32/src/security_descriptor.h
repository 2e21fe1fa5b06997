// The stand-in's security descriptor: what PSECURITY_DESCRIPTOR points at; its SIDs and DACL live inside it.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "win32/security.h"

namespace win32stub {

struct Sid {
    bool user;  // else a group
    std::uint32_t id;
};

// A DACL the stand-in made: entries (AceCount) were given as the permission bits.
struct Dacl {
    ACL header;
    mode_t bits;
};

struct Descriptor {
    bool has_dacl;
    bool protected_dacl;
    Sid owner;
    Sid group;
    Dacl dacl;
};

// The bits a DACL grants (none for an empty one).
mode_t bits_of(const ACL& acl);
// What a plain new file gets: 0666 less the process's umask.
mode_t default_permissions();

}  // namespace win32stub
