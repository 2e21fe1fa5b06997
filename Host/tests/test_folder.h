// A fresh folder under /tmp for the files a test writes, removed with its content when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

class TestFolder {
public:
    TestFolder() {
        char name[] = "/tmp/uvkhost-test-XXXXXX";
        if (!mkdtemp(name))
            throw std::runtime_error("cannot make a test folder");
        folder_ = name;
    }
    ~TestFolder() { std::filesystem::remove_all(folder_); }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    std::string path(const std::string& relative) const { return folder_ + "/" + relative; }
    // Writes a file (folders on the way are made) and returns its path.
    std::string write(const std::string& relative, const std::string& content) const {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        std::ofstream(path(relative), std::ios::binary) << content;
        return path(relative);
    }

private:
    std::string folder_;
};
