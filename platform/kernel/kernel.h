// The host side of the user-mode kernel services: what tests and hosts use
// to drive and observe them (fault injection, live counts, modules made
// from a linked string table, library folders, resources). Module code never sees
// this file; it calls the declarations in win_kernel.h and win_user.h.
#pragma once

#include "win_kernel.h"
#include "win_user.h"

#include <cstddef>
#include <filesystem>

namespace zephra::kernel {

// Fail the Nth local or global allocation from now (1 = the next one);
// 0 turns it off. Counted per process, across threads.
void FailAllocation(unsigned nth);
// Local and global allocations asked for so far, failed ones included.
unsigned long AllocationsMade();
// Local and global blocks allocated and not yet freed.
size_t LiveLocalBlocks();
size_t LiveGlobalBlocks();

// Critical sections the calling thread holds now, and the number of
// EnterCriticalSection calls made so far by any thread.
int HeldCriticalSections();
unsigned long CriticalSectionEnters();

// A module handle for code linked into the host (unit tests of a module's
// static library): it has the given string table and no exports. The
// handle lives until ReleaseLinkedModule.
HMODULE RegisterLinkedModule(const ZEPHRA_RESOURCES* resources);
void ReleaseLinkedModule(HMODULE module);
// TRUE when DisableThreadLibraryCalls was called for the module.
bool ThreadCallsDisabled(HMODULE module);

// A folder LoadLibraryW searches for a bare library name, before the
// installation's system folder and the program's own folder.
void AddLibraryDirectory(const std::filesystem::path& dir);
// A typed resource of a module, or NULL.
const ZEPHRA_RESOURCE* FindModuleResource(HMODULE module, UINT type, UINT id);

} // namespace zephra::kernel
