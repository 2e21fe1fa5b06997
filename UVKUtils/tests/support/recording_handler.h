// A handler that accepts the type words it is given (all when empty) and records every field it receives.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "func_handler.h"

class RecordingHandler : public lu::FuncHandler {
public:
    explicit RecordingHandler(std::set<std::string> words = {}) : words_(std::move(words)) {}
    bool accepts(const std::string&, const std::string& typeWord) override {
        return words_.empty() || words_.count(typeWord) != 0;
    }
    void handle(const std::string& name, const lu::ValueList& values) override {
        order.push_back(name);
        fields[name] = std::vector<std::string>(values.begin(), values.end());
    }

    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> fields;

private:
    std::set<std::string> words_;
};
