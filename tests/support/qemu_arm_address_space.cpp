// Linked into every program of a sanitized 32-bit ARM build run under
// qemu-arm (CMakeLists.txt): it gives the program the address space of a
// 32-bit ARM kernel, whose top gigabyte is the kernel's, before main.
//
// AddressSanitizer there keeps shadow memory for the lower 3 GiB only when
// nothing writable lies above them as it starts, and under qemu-arm nothing
// does: qemu loads the program at 1 GiB, its libraries and stack below it.
// But qemu gives the guest the whole 4 GiB, and hands out memory from below
// the program downwards without reusing what was unmapped above the lowest
// address it has handed out; at the bottom it starts again from the top of
// the 4 GiB. The sanitizer's allocator maps and unmaps each large block on
// its own, so a test that makes many of those, however few it holds at once,
// is given a block at 0xfe000000 or so once some 600 MiB have been mapped in
// all. That block has no shadow: the allocator's check of it fails, and the
// runtime then waits for ever on a lock of its own as it reports.
// Holding the top of the address space here sends qemu, when it starts again
// from the top, to the free gigabytes between the program and this range.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace {

// A 32-bit ARM kernel's TASK_SIZE: its modules take the 16 MiB below the
// kernel's gigabyte. A block that ended at the gigabyte itself would fail the
// sanitizer's check too, which takes the shadow of the address past its end.
constexpr std::uintptr_t kUserEnd = 0xbf000000;
// qemu maps the kernel's helper page here for the guest.
constexpr std::uintptr_t kVectorPage = 0xffff0000;

__attribute__((constructor)) void HoldKernelArea() {
  void* const start = reinterpret_cast<void*>(kUserEnd);
  const std::size_t size = kVectorPage - kUserEnd;
  void* const held = mmap(start, size, PROT_NONE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  // Where the range is not the program's to map (a real 32-bit ARM kernel)
  // the call fails, and there is nothing to do; a kernel that takes the
  // address only as a hint puts the range elsewhere, where it would be in
  // the way.
  if (held != MAP_FAILED && held != start) munmap(held, size);
}

}  // namespace
