/* evict: drops a tree's file data from the page cache, so that the next run
 * over the tree reads it from the disk.
 *
 * Usage: evict [--check] DIR...
 *
 * Walks each DIR (every name, dot names too; symbolic links not followed) and
 * gives every regular file posix_fadvise(POSIX_FADV_DONTNEED) over its whole
 * length. No privileges are needed: the kernel drops the clean cached pages
 * of any file the caller can open. Directory blocks and inodes stay cached,
 * so a cold run still finds the tree's shape in memory, as after a first
 * listing. Dirty pages cannot be dropped, so the file system is synced
 * first (syncfs), which matters right after the tree was unpacked.
 *
 * --check counts the file pages held in memory (mincore over a mapping)
 * before and after, prints both and exits 2 when more than 1 % of the pages
 * are still there afterwards. The kernel answers mincore about the page cache
 * only for files the caller owns or may write, so run it as the tree's owner.
 *
 * Exit status: 0, 1 when a directory or file could not be opened, 2 as above.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct tally {
  int check;
  int failures;
  unsigned long long files;
  unsigned long long bytes;
  unsigned long long pages;
  unsigned long long resident_before;
  unsigned long long resident_after;
};

/* Pages of the file that are in the page cache; the mapping faults nothing in. */
static unsigned long long count_resident(int fd, off_t size, long page) {
  if (size <= 0) return 0;
  void* map = mmap(NULL, (size_t)size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return 0;
  size_t n_pages = ((size_t)size + (size_t)page - 1) / (size_t)page;
  unsigned char* vec = malloc(n_pages);
  unsigned long long resident = 0;
  if (vec != NULL && mincore(map, (size_t)size, vec) == 0) {
    for (size_t i = 0; i < n_pages; ++i) resident += vec[i] & 1;
  }
  free(vec);
  munmap(map, (size_t)size);
  return resident;
}

static void evict_file(struct tally* t, int dir_fd, const char* name, long page) {
  int fd = openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "evict: open %s: %s\n", name, strerror(errno));
    t->failures = 1;
    return;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  if (t->check) t->resident_before += count_resident(fd, st.st_size, page);
  int err = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  if (err != 0) {
    fprintf(stderr, "evict: fadvise %s: %s\n", name, strerror(err));
    t->failures = 1;
  }
  if (t->check) t->resident_after += count_resident(fd, st.st_size, page);
  close(fd);
  ++t->files;
  t->bytes += (unsigned long long)st.st_size;
  t->pages +=
      ((unsigned long long)st.st_size + (unsigned long long)page - 1) / (unsigned long long)page;
}

/* Takes ownership of dir_fd. */
static void walk(struct tally* t, int dir_fd, long page) {
  DIR* dir = fdopendir(dir_fd);
  if (dir == NULL) {
    fprintf(stderr, "evict: fdopendir: %s\n", strerror(errno));
    close(dir_fd);
    t->failures = 1;
    return;
  }
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (sub < 0) {
        fprintf(stderr, "evict: opendir %s: %s\n", name, strerror(errno));
        t->failures = 1;
        continue;
      }
      walk(t, sub, page);
    } else if (type == DT_REG) {
      evict_file(t, dirfd(dir), name, page);
    }
  }
  closedir(dir);
}

int main(int argc, char** argv) {
  struct tally t = {0};
  int first = 1;
  if (argc > 1 && strcmp(argv[1], "--check") == 0) {
    t.check = 1;
    first = 2;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: evict [--check] DIR...\n");
    return 1;
  }
  long page = sysconf(_SC_PAGESIZE);
  for (int i = first; i < argc; ++i) {
    int fd = open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      fprintf(stderr, "evict: %s: %s\n", argv[i], strerror(errno));
      t.failures = 1;
      continue;
    }
    if (syncfs(fd) != 0) fprintf(stderr, "evict: syncfs %s: %s\n", argv[i], strerror(errno));
    walk(&t, fd, page);
  }
  if (!t.check) return t.failures;
  printf("%llu files, %llu bytes, %llu pages; in the page cache before %llu, after %llu\n", t.files,
         t.bytes, t.pages, t.resident_before, t.resident_after);
  if (t.resident_after * 100 > t.pages) return 2;
  return t.failures;
}
