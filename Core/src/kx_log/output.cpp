/*
 * Builds output and backup commands and pushes them onto the writer queue, which owns them from
 * then on. A never-decremented count of set-output commands is kept for kx_log_flush. The folder
 * and current file names, set at start-up, are what kx_log_file_name turns log names into paths
 * with.
 */
#include "kx_log/output.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "kx/assert.h"
#include "kx_log/commands.h"
#include "kx_log/writer_queue.h"

namespace {

std::atomic<std::uint32_t> set_output_commands{0};

struct Folder {
    std::string folder;
    std::string current_file;
};

Folder& folder() {
    static Folder* names = new Folder;  // never destroyed: kx_log_backup may be called from static destructors
    return *names;
}

}  // namespace

void kx_log_set_folder(const char* folder_name, const char* current_file) {
    folder().folder = folder_name ? folder_name : "";
    folder().current_file = current_file ? current_file : "";
}

std::uint32_t kx_log_set_output_count() {
    return set_output_commands.load();
}

kx::FixedString<256> kx_log_file_name(const char* logname) {
    kx::FixedString<256> name;
    const Folder& names = folder();
    // Examples: "" gives the current file, "net" gives "folder/net.log" and "net.txt" gives
    // "folder/net.txt". ".hidden" has its dot only at the first character, so it becomes
    // "folder/.hidden.log".
    if (!logname || !*logname)
        name.format("%s", names.current_file.c_str());
    else if (std::strchr(logname + 1, '.'))
        name.format("%s/%s", names.folder.c_str(), logname);
    else
        name.format("%s/%s.log", names.folder.c_str(), logname);
    return name;
}

void kx_log_set_output_rules(const char* logname, std::uint32_t num_rules, const kx_log_output_rule* rules,
                             std::uint32_t level_mask, std::uint32_t format) {
    // Null logname, or rules null with a non-zero count, are rejected here; an empty name is
    // rejected next. Neither case queues anything or changes the counter.
    if (!(logname && (num_rules == 0 || rules != nullptr))) {
        KX_ASSERT_MSG(logname && (num_rules == 0 || rules != nullptr), "kx_log_set_output_rules: invalid args.");
        if (!logname)
            KX_ASSERT_MSG(0, "kx_log_set_output_rules: logname is empty! See on the stack who's doing this.");
        return;
    }
    if (!*logname) {
        KX_ASSERT_MSG(0, "kx_log_set_output_rules: logname is empty! See on the stack who's doing this.");
        return;
    }
    auto* command = new KxLogSetOutputCommand;
    command->log_name.format("%s", logname);
    command->format = format;
    // Each rule is copied with its patterns parsed. The extra level_mask is ORed in and the level
    // flag set so it really filters. For example, a module rule with mask ERROR plus level_mask
    // WARNING gets mask 24 and the LEVEL flag. The command's mask is the union of all rule masks.
    for (std::uint32_t i = 0; i < num_rules; ++i) {
        KxLogStoredRule stored = kx_log_store_rule(rules[i]);
        stored.rule.level_mask |= level_mask;
        if (level_mask)
            stored.rule.flags |= KX_LOG_RULE_LEVEL;
        command->level_mask |= stored.rule.level_mask;
        command->rules.push_back(stored);
    }
    set_output_commands.fetch_add(1);
    kx_log_queue_push(command);
}

void kx_log_set_output(const char* logname, const char* module, std::uint32_t level_mask, std::uint32_t format) {
    bool with_module = module && *module;
    // With nothing given, a command with no rules is sent; kx_log_rules_take then takes nothing
    // for it.
    if (!with_module && level_mask == 0 && format == 0) {
        kx_log_set_output_rules(logname, 0, nullptr, 0, 0);
        return;
    }
    kx_log_output_rule rule{};
    if (with_module) {
        rule.flags |= KX_LOG_RULE_MODULE;
        // The module is cut to 127 characters, so the zero-initialised rule keeps its terminator.
        std::size_t n = std::min<std::size_t>(std::strlen(module), sizeof rule.module - 1);
        std::memcpy(rule.module, module, n);
    }
    if (level_mask) {
        rule.flags |= KX_LOG_RULE_LEVEL;
        rule.level_mask = level_mask;
    }
    kx_log_set_output_rules(logname, 1, &rule, 0, format);
}

void kx_log_backup(const char* logname, KxLogBackupLimits limits) {
    auto* command = new KxLogBackupCommand;
    // The path is resolved now, on the caller's thread, with the folder names as they are at this
    // moment.
    command->file_name = kx_log_file_name(logname);
    command->max_total_size = limits.first;
    command->max_age = limits.second;
    kx_log_queue_push(command);
}
