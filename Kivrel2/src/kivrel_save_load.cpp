// The controller's saved data: the entry count, then each entry's argument and name. The sub-controllers are
// saved by the host as the controller's references.
#include "kivrel.h"

namespace {

constexpr USHORT countChunk = 0x1010;
constexpr USHORT nameChunk = 0x1030;
constexpr USHORT emptyNameChunk = 0x1040;
constexpr USHORT argumentChunk = 0x1050;

// Save writes an argument chunk and a name chunk for every entry.
constexpr std::size_t chunksPerEntry = 2;

}  // namespace

IOResult Kivrel::Save(ISave* isave) {
    ULONG written = 0;
    const std::int32_t n = count();
    isave->BeginChunk(countChunk);
    isave->Write(&n, sizeof n, &written);
    isave->EndChunk();
    for (const ArgEntry& entry : entries) {
        isave->BeginChunk(argumentChunk);
        isave->Write(&entry.argument, sizeof entry.argument, &written);
        isave->EndChunk();
        if (entry.name.empty()) {
            isave->BeginChunk(emptyNameChunk);
        } else {
            isave->BeginChunk(nameChunk);
            isave->WriteWString(entry.name.c_str());
        }
        isave->EndChunk();
    }
    return IO_OK;
}

// Entries are made as their chunks arrive and the rest of the saved count only at the end, once the chunks after
// the count show that the data holds that many: a damaged count never decides an allocation.
IOResult Kivrel::Load(ILoad* iload) {
    activeIndex = -1;
    staticMode = false;
    int names = 0;
    int arguments = 0;
    std::int32_t declared = count();
    std::size_t chunksAfterCount = 0;
    bool counted = false;
    auto entry = [&](int index) -> ArgEntry* {
        if (index >= declared)
            return nullptr;
        if (index >= count())
            resizeEntries(index + 1);
        return &entries[index];
    };
    IOResult opened;
    while ((opened = iload->OpenChunk()) == IO_OK) {
        IOResult result = IO_OK;
        ULONG read = 0;
        ++chunksAfterCount;
        switch (iload->CurChunkID()) {
        case countChunk: {
            std::int32_t n = 0;
            result = iload->Read(&n, sizeof n, &read);
            if (result == IO_OK && n < 0)
                result = IO_ERROR;
            if (result != IO_OK)
                break;
            declared = n;
            counted = true;
            chunksAfterCount = 0;
            if (n < count())
                resizeEntries(n);
            break;
        }
        case nameChunk: {
            MCHAR* text = nullptr;
            result = iload->ReadWStringChunk(&text);
            if (result == IO_OK)
                if (ArgEntry* e = entry(names))
                    e->name = text;
            ++names;
            break;
        }
        case emptyNameChunk:
            ++names;
            break;
        case argumentChunk: {
            std::int32_t argument = 0;
            result = iload->Read(&argument, sizeof argument, &read);
            if (result == IO_OK)
                if (ArgEntry* e = entry(arguments))
                    e->argument = argument;
            ++arguments;
            break;
        }
        default:
            break;
        }
        iload->CloseChunk();
        if (result != IO_OK)
            return result;
    }
    // The end of the data; a damaged chunk header is an error, not the end.
    if (opened != IO_END)
        return IO_ERROR;
    if (counted && std::size_t(declared) > chunksAfterCount / chunksPerEntry)
        return IO_ERROR;
    resizeEntries(declared);
    return IO_OK;
}
