// platform/fork_tables.h - each table's part in the fork handlers of
// platform/fork_guard.cc: its lock held across the fork, released after it
// in the parent and in the child. Internal to the platform layer.
#ifndef ORDX_PLATFORM_FORK_TABLES_H
#define ORDX_PLATFORM_FORK_TABLES_H

namespace platform {

// The hooks' mutex (hooks.cc). A test's file observer runs under it and may
// call into the platform, so it is taken before the other tables' locks.
void hooks_lock_for_fork();
void hooks_unlock_after_fork();

// The global memory table's mutex (memory.cc).
void memory_lock_for_fork();
void memory_unlock_after_fork();

// The host string table's mutex (host_strings.cc).
void strings_lock_for_fork();
void strings_unlock_after_fork();

// The file table (file_table.cc): locked before the fork; after it the
// parent waits until the child has closed its copies of the open files, and
// the child closes them, empties its table and tells the parent so. Each
// leaves the table unlocked.
void file_table_lock_for_fork();
void file_table_resume_parent();
void file_table_resume_child();

}  // namespace platform

#endif  // ORDX_PLATFORM_FORK_TABLES_H
