// The log's writer thread ("LogWriter") and the log's initialisation around it. While the writer runs, messages
// take records from the record pools and go through the writer queue (with synchronous writing the logging
// thread writes them itself and the queue carries only commands); the writer carries out the commands in order.
// The plug-ins never start it; without it commands wait in the queue and the log writes directly.
// Start and stop from one thread at a time; logging may go on meanwhile from any thread.
#pragma once

#include <cstdint>

struct KxLogWriterSettings {
    const char* folder = "";        // where outputs and backups live
    const char* current_file = "";  // the file kx_log_backup means without a name
    bool synchronous = false;       // write and flush files on the logging thread
    bool all_reliable = false;      // every level waits for a reliable record
};

// Fills the record pools, sets the log's switches (initialised, writer running) and starts the thread; false
// when it already runs or cannot start.
bool kx_log_start_writer(const KxLogWriterSettings& settings);
// Back to direct writing: the thread carries out everything queued before it ends, the outputs are closed.
// Also done at process exit when the writer still runs.
void kx_log_stop_writer();
bool kx_log_writer_running();

// Carries out everything queued on the calling thread (one consumer at a time). For callers that find the
// writer stopped after they queued something.
void kx_log_carry_out_queued();
