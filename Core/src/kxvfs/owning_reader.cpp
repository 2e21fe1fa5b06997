#include "kxvfs/owning_reader.h"

namespace kxvfs {

FileReaderWrapper::~FileReaderWrapper() {
    end_inner();
}

void FileReaderWrapper::end_inner() {
    if (inner_)
        inner_->release();
    inner_ = nullptr;
}

FileReader::~FileReader() {
    if (file_)
        file_->release();
    end_inner();
}

}  // namespace kxvfs
