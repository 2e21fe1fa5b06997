// The log writer's queue of message records and commands, in push order. Any thread may push (lock-free but
// for a short spin on the tail); one consumer at a time pops. No writer thread runs in this deliverable, so
// what is pushed stays queued unless a test takes it. Each push releases the writer's wake-up semaphore once.
#pragma once

#include "kx/semaphore.h"
#include "kx_log/record.h"

void kx_log_queue_push(KxLogEntry* entry);
// The oldest entry, or null when the queue is empty.
KxLogEntry* kx_log_queue_pop();

// Never destroyed, so pushes at process exit stay safe.
kx::Semaphore& kx_log_writer_wakeup();
