#include "kx_log/file_outputs.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kx/clock.h"
#include "kx/critical_section.h"
#include "kx/utf8.h"
#include "kx_log/config.h"
#include "kx_log/log.h"
#include "kx_log/output.h"
#include "win32/files.h"

namespace {

class FileSink final : public IKxLogSink {
public:
    explicit FileSink(HANDLE file) : file_(file) {}
    ~FileSink() override { CloseHandle(file_); }
    void write(const char* text, std::size_t length) override {
        DWORD written = 0;
        WriteFile(file_, text, static_cast<DWORD>(length), &written, nullptr);
    }
    void flush() override { FlushFileBuffers(file_); }

private:
    HANDLE file_;
};

struct Output {
    std::string path;
    std::unique_ptr<KxLogSetOutputCommand> command;
    std::unique_ptr<IKxLogSink> sink;
    std::uint32_t duplicates = 0;
    bool has_last = false;
    std::string last_text;
    KxLogRecord notice;
    KxLogLine notice_line;
};

struct Outputs {
    kx::CriticalSection lock;
    std::vector<std::unique_ptr<Output>> open;
    KxLogSinkOpener opener;
    KxLogLine line;  // shared by all outputs, under the lock
};

// Never destroyed: a message may reach the file writing step from any static destructor.
Outputs& outputs() {
    static Outputs* instance = new Outputs;
    return *instance;
}

std::unique_ptr<IKxLogSink> open_sink(Outputs& state, const std::string& path) {
    return state.opener ? state.opener(path.c_str()) : kx_log_open_file_sink(path.c_str());
}

void write_line(Output& output, const KxLogLine& line) {
    if (!output.sink)
        return;
    output.sink->write(line.text, line.length);
    if (kx_log_config().synchronous)
        output.sink->flush();
}

// The notice of folded repeats, in the output's own format, stamped with `time`.
void write_duplicates_notice(Output& output, double time) {
    if (output.duplicates == 0)
        return;
    kx::FixedString<128> text;
    text.format("%d duplicate message(s) skipped.", static_cast<int>(output.duplicates));
    kx_log_fill_header(output.notice, time, "LOG", KX_LOG_WARNING, text.c_str(), false);
    kx_log_format_line(output.notice_line, output.command->format, output.notice);
    write_line(output, output.notice_line);
    output.duplicates = 0;
}

bool takes(const Output& output, const KxLogRecord& record) {
    const auto& rules = output.command->rules;
    return kx_log_rules_take(rules.data(), rules.size(), record.module.text, record.level, record.thread.text);
}

Output* find_output(Outputs& state, std::string_view name) {
    for (auto& output : state.open)
        if (output->command->log_name.view() == name)
            return output.get();
    return nullptr;
}

// --- backups ---

struct PathParts {
    std::string folder;  // with its trailing separator
    std::string stem;
    std::string extension;  // with its dot
};

PathParts split_path(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name_start)
        dot = path.size();
    return {path.substr(0, name_start), path.substr(name_start, dot - name_start), path.substr(dot)};
}

std::u16string wide(const std::string& text) {
    return utf8_to_wide(text.c_str());
}

bool exists(const std::string& path, std::uint64_t* size = nullptr) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(reinterpret_cast<LPCWSTR>(wide(path).c_str()), GetFileExInfoStandard, &data))
        return false;
    if (size)
        *size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

// Seconds since 1970 of the log's own date-time stamps.
std::int64_t log_now() {
    return kx_log_config().base_time + static_cast<std::int64_t>(kx_clock_seconds());
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// "YYYYMMDD-HHMMSS" in UTC.
std::string stamp_of(std::int64_t seconds) {
    auto whole = static_cast<std::time_t>(seconds);
    const std::tm* parts = std::gmtime(&whole);
    char text[32] = "00000000-000000";
    if (parts)
        kx_snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", parts->tm_year + 1900, parts->tm_mon + 1,
                    parts->tm_mday, parts->tm_hour, parts->tm_min, parts->tm_sec);
    return text;
}

struct Backup {
    std::string path;
    std::int64_t time = 0;
    unsigned sequence = 0;
    std::uint64_t size = 0;
};

// A backup's name is the stem, "-", the stamp, optionally "-" and a sequence number, then the extension.
bool parse_backup_name(const std::string& name, const PathParts& parts, Backup& backup) {
    if (name.size() < parts.stem.size() + 16 + parts.extension.size())
        return false;
    std::string middle = name.substr(parts.stem.size(), name.size() - parts.stem.size() - parts.extension.size());
    if (middle.size() < 16 || middle[0] != '-' || middle[9] != '-')
        return false;
    auto digits = [&](std::size_t at, std::size_t count) -> int {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (middle[i] < '0' || middle[i] > '9')
                return -1;
            value = value * 10 + (middle[i] - '0');
        }
        return value;
    };
    int year = digits(1, 4), month = digits(5, 2), day = digits(7, 2);
    int hour = digits(10, 2), minute = digits(12, 2), second = digits(14, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || minute < 0 || second < 0)
        return false;
    backup.sequence = 0;
    if (middle.size() > 16) {
        if (middle[16] != '-' || middle.size() == 17)
            return false;
        int sequence = digits(17, middle.size() - 17);
        if (sequence < 0)
            return false;
        backup.sequence = static_cast<unsigned>(sequence);
    }
    backup.time = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                  hour * 3600 + minute * 60 + second;
    return true;
}

std::vector<Backup> list_backups(const PathParts& parts) {
    std::vector<Backup> found;
    WIN32_FIND_DATAW data{};
    std::string pattern = parts.folder + parts.stem + "-*" + parts.extension;
    HANDLE find = FindFirstFileW(reinterpret_cast<LPCWSTR>(wide(pattern).c_str()), &data);
    if (find == INVALID_HANDLE_VALUE)
        return found;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::string name = wide_to_utf8(reinterpret_cast<const char16_t*>(data.cFileName));
        Backup backup;
        if (!parse_backup_name(name, parts, backup))
            continue;
        backup.path = parts.folder + name;
        backup.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        found.push_back(std::move(backup));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

// Newest first; the newest backups that fit within the limits stay.
void prune_backups(const PathParts& parts, std::uint64_t max_total_size, std::uint64_t max_age) {
    std::vector<Backup> backups = list_backups(parts);
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        return a.time != b.time ? a.time > b.time : a.sequence > b.sequence;
    });
    std::int64_t now = log_now();
    std::uint64_t total = 0;
    for (const Backup& backup : backups) {
        total += backup.size;
        bool too_old = now > backup.time && static_cast<std::uint64_t>(now - backup.time) > max_age;
        if (total > max_total_size || too_old)
            DeleteFileW(reinterpret_cast<LPCWSTR>(wide(backup.path).c_str()));
    }
}

void move_aside(const std::string& path, const PathParts& parts) {
    std::uint64_t size = 0;
    if (!exists(path, &size) || size == 0)
        return;
    std::string base = parts.folder + parts.stem + "-" + stamp_of(log_now());
    std::string target = base + parts.extension;
    for (unsigned sequence = 1; exists(target) && sequence < 1000; ++sequence)
        target = base + "-" + std::to_string(sequence) + parts.extension;
    MoveFileExW(reinterpret_cast<LPCWSTR>(wide(path).c_str()), reinterpret_cast<LPCWSTR>(wide(target).c_str()), 0);
}

}  // namespace

std::unique_ptr<IKxLogSink> kx_log_open_file_sink(const char* path) {
    HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(utf8_to_wide(path).c_str()), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER zero{};
    SetFilePointerEx(file, zero, nullptr, FILE_END);
    return std::make_unique<FileSink>(file);
}

void kx_log_set_sink_opener(KxLogSinkOpener opener) {
    Outputs& state = outputs();
    std::lock_guard lock(state.lock);
    state.opener = std::move(opener);
}

void kx_log_apply_set_output(std::unique_ptr<KxLogSetOutputCommand> command) {
    Outputs& state = outputs();
    std::lock_guard lock(state.lock);
    Output* output = find_output(state, command->log_name.view());
    if (command->rules.empty()) {
        if (output) {
            write_duplicates_notice(*output, kx_clock_seconds());
            std::erase_if(state.open, [&](const auto& o) { return o.get() == output; });
        }
        return;
    }
    if (output) {
        output->command = std::move(command);
        return;
    }
    auto opened = std::make_unique<Output>();
    opened->path = kx_log_file_name(command->log_name.c_str()).c_str();
    opened->sink = open_sink(state, opened->path);
    if (!opened->sink)
        return;
    opened->command = std::move(command);
    state.open.push_back(std::move(opened));
}

void kx_log_apply_backup(const KxLogBackupCommand& command) {
    std::string path(command.file_name.view());
    if (path.empty())
        return;
    Outputs& state = outputs();
    std::lock_guard lock(state.lock);
    std::vector<Output*> writing;
    for (auto& output : state.open)
        if (output->path == path) {
            write_duplicates_notice(*output, kx_clock_seconds());
            output->sink.reset();
            writing.push_back(output.get());
        }
    PathParts parts = split_path(path);
    move_aside(path, parts);
    for (Output* output : writing)
        output->sink = open_sink(state, path);
    prune_backups(parts, command.max_total_size, command.max_age);
}

void kx_log_close_outputs() {
    Outputs& state = outputs();
    std::lock_guard lock(state.lock);
    for (auto& output : state.open)
        write_duplicates_notice(*output, kx_clock_seconds());
    state.open.clear();
}

void kx_log_write_outputs(const KxLogRecord& record) {
    Outputs& state = outputs();
    std::lock_guard lock(state.lock);
    bool line_ready = false;
    std::uint32_t line_format = 0;
    for (auto& output_ptr : state.open) {
        Output& output = *output_ptr;
        if (!takes(output, record))
            continue;
        std::uint32_t format = output.command->format;
        if (format & KX_LOG_FORMAT_NO_DUPLICATES) {
            std::string_view text = record.text.view().substr(0, kx_log_line_max);
            if (output.has_last && text == output.last_text) {
                ++output.duplicates;
                continue;
            }
            output.last_text.assign(text);
            output.has_last = true;
            write_duplicates_notice(output, record.time);
        }
        if (!line_ready || line_format != format) {
            kx_log_format_line(state.line, format, record);
            line_ready = true;
            line_format = format;
        }
        write_line(output, state.line);
    }
    state.line.length = 0;
    state.line.text[0] = 0;
}

bool kx_log_outputs_take(const KxLogRecord& record) {
    Outputs& state = outputs();
    std::lock_guard lock(state.lock);
    for (const auto& output : state.open)
        if (takes(*output, record))
            return true;
    return false;
}
