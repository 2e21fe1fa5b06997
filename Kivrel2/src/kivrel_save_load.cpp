// The controller's saved data: the entry count, then each entry's argument and name. The sub-controllers are
// saved by the host as the controller's references.
#include "kivrel.h"

namespace {

constexpr USHORT countChunk = 0x1010;
constexpr USHORT nameChunk = 0x1030;
constexpr USHORT emptyNameChunk = 0x1040;
constexpr USHORT argumentChunk = 0x1050;

// Save writes at least an argument chunk and a name chunk (6-byte headers) for every entry: a count that the
// rest of the data could not hold is damage, refused before anything is allocated for it.
constexpr std::size_t minimumEntryBytes = 6 + 4 + 6;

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

IOResult Kivrel::Load(ILoad* iload) {
    activeIndex = -1;
    staticMode = false;
    int names = 0;
    int arguments = 0;
    IOResult opened;
    while ((opened = iload->OpenChunk()) == IO_OK) {
        IOResult result = IO_OK;
        ULONG read = 0;
        switch (iload->CurChunkID()) {
        case countChunk: {
            std::int32_t n = 0;
            result = iload->Read(&n, sizeof n, &read);
            if (result != IO_OK)
                break;
            std::size_t rest = 0;
            iload->CloseChunk();
            iload->Rest(&rest);
            if (n < 0 || std::size_t(n) > rest / minimumEntryBytes)
                return IO_ERROR;
            resizeEntries(n);
            continue;
        }
        case nameChunk: {
            MCHAR* text = nullptr;
            result = iload->ReadWStringChunk(&text);
            if (result == IO_OK && inRange(names))
                entries[names].name = text;
            ++names;
            break;
        }
        case emptyNameChunk:
            ++names;
            break;
        case argumentChunk: {
            std::int32_t argument = 0;
            result = iload->Read(&argument, sizeof argument, &read);
            if (result == IO_OK && inRange(arguments))
                entries[arguments].argument = argument;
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
    return opened == IO_END ? IO_OK : IO_ERROR;
}
