// model::IClassWriter: the writer of one model-file format version, and the services through which the root
// node saves itself: the writer for a version and the function that puts the finished bytes on disk. They
// are createClassWriter (io/10) and writeFileReplacing from the start; tests may put others in. Replace them
// only while nothing saves: the services are read without a lock.
#pragma once

#include <cstdint>
#include <memory>

#include "kx/containers.h"

namespace model {

class RootNode;

class IClassWriter {
public:
    virtual ~IClassWriter() = default;
    // The whole file into out; kx::ExtException when the model cannot be written.
    virtual void write(const RootNode* root, kx::vector<std::uint8_t>& out) = 0;
    virtual std::uint16_t version() const = 0;
};

struct SaveServices {
    // Null when the version has no writer.
    std::unique_ptr<IClassWriter> (*createWriter)(std::uint16_t version) = nullptr;
    // False when the file could not be created or fully written.
    bool (*writeFile)(const char* path, const void* data, std::uint64_t size, bool silent) = nullptr;
};

// Replaces the services; returns the previous ones.
SaveServices setSaveServices(const SaveServices& services);
const SaveServices& saveServices();

}  // namespace model
