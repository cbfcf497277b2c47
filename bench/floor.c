/* floor: the least one thread can do to read the files a survey reads.
 *
 * Usage: floor [--cold | --scan] [DIR]        (DIR defaults to ../Source)
 *
 * Walks DIR once, as the tool walks it: getdents64 into one buffer per
 * level, the entry's d_type taken as it is, fstatat only for links and for
 * entries of unknown type; links followed to what they lead to; directories
 * whose names begin with "." not entered; each directory entered once, at the
 * first place the walk reaches it (by device and inode, so a link back up
 * ends). Every regular file whose name ends in .h or .c, either case, is
 * opened with openat relative to its directory and read into one
 * page-aligned 256 KiB buffer until read returns 0. Nothing else: no list,
 * no sorting, no second walk, no look at the bytes.
 *
 *   (no option)  the warm floor: each file read as the walk finds it.
 *   --cold       the cold floor: each file opened as the walk finds it and
 *                announced to the kernel with POSIX_FADV_WILLNEED; it is
 *                read once 16 files more have been opened, one read at a
 *                time, so the disk works ahead of the one reading thread.
 *   --scan       the second floor: the warm floor plus one vector pass over
 *                every byte read (LF bytes counted), the least any survey
 *                must do with the bytes.
 *
 * Prints the number of files and bytes read (and LF bytes with --scan).
 * The exit status is 1 when a file or directory could not be opened or
 * read. The benchmark times the tool against each of these.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __x86_64__
#include <immintrin.h>
#endif

enum { kReadSize = 256 * 1024, kListSize = 32 * 1024, kAhead = 16 };

enum Mode { kWarm, kCold, kScan };

static enum Mode mode = kWarm;
static char* buf;
static unsigned long long n_files, n_bytes, n_lines;
static int failures;

/* ---------------------------------------------------------------- visited */

struct DirId {
  dev_t dev;
  ino_t ino;
};

static struct DirId* visited;
static size_t visited_count, visited_room;

static size_t SlotOf(struct DirId id, size_t room) {
  uint64_t h = (uint64_t)id.ino * 0x9E3779B97F4A7C15ull ^ (uint64_t)id.dev;
  return (size_t)(h ^ (h >> 29)) & (room - 1);
}

static void PutVisited(struct DirId* table, size_t room, struct DirId id) {
  size_t slot = SlotOf(id, room);
  while (table[slot].ino != 0) slot = (slot + 1) & (room - 1);
  table[slot] = id;
}

/* Adds id to the directories seen; 0 when it was there already. */
static int FirstVisit(struct DirId id) {
  if (visited_room != 0) {
    for (size_t slot = SlotOf(id, visited_room); visited[slot].ino != 0;
         slot = (slot + 1) & (visited_room - 1)) {
      if (visited[slot].ino == id.ino && visited[slot].dev == id.dev) return 0;
    }
  }
  if (2 * (visited_count + 1) > visited_room) {
    size_t room = visited_room ? 2 * visited_room : 1024;
    struct DirId* table = calloc(room, sizeof *table);
    if (table == NULL) {
      fprintf(stderr, "floor: out of memory\n");
      exit(1);
    }
    for (size_t i = 0; i < visited_room; ++i) {
      if (visited[i].ino != 0) PutVisited(table, room, visited[i]);
    }
    free(visited);
    visited = table;
    visited_room = room;
  }
  PutVisited(visited, visited_room, id);
  ++visited_count;
  return 1;
}

/* ---------------------------------------------------------------- reading */

#ifdef __x86_64__
__attribute__((target("avx2"))) static unsigned long long CountLineFeedsAvx2(const char* p,
                                                                             size_t size) {
  const __m256i lf = _mm256_set1_epi8('\n');
  unsigned long long count = 0;
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i block = _mm256_loadu_si256((const __m256i*)(p + i));
    count +=
        (unsigned)__builtin_popcount((unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, lf)));
  }
  for (; i < size; ++i) count += p[i] == '\n';
  return count;
}
#endif

static unsigned long long CountLineFeeds(const char* p, size_t size) {
#ifdef __x86_64__
  if (__builtin_cpu_supports("avx2")) return CountLineFeedsAvx2(p, size);
#endif
  unsigned long long count = 0;
  for (size_t i = 0; i < size; ++i) count += p[i] == '\n';
  return count;
}

static void ReadWhole(int fd, const char* name) {
  for (;;) {
    ssize_t got = read(fd, buf, kReadSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      fprintf(stderr, "floor: read %s: %s\n", name, strerror(errno));
      failures = 1;
      break;
    }
    if (got == 0) break;
    n_bytes += (unsigned long long)got;
    if (mode == kScan) n_lines += CountLineFeeds(buf, (size_t)got);
  }
  close(fd);
  ++n_files;
}

/* The files opened ahead, oldest first (--cold). */
static int ahead[kAhead];
static size_t ahead_first, ahead_count;

static void ReadOldestAhead(void) {
  ReadWhole(ahead[ahead_first], "a file opened ahead");
  ahead_first = (ahead_first + 1) % kAhead;
  --ahead_count;
}

static void TakeFile(int dir_fd, const char* name) {
  int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    fprintf(stderr, "floor: open %s: %s\n", name, strerror(errno));
    failures = 1;
    return;
  }
  if (mode != kCold) {
    ReadWhole(fd, name);
    return;
  }
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
  if (ahead_count == kAhead) ReadOldestAhead();
  ahead[(ahead_first + ahead_count) % kAhead] = fd;
  ++ahead_count;
}

/* ---------------------------------------------------------------- walking */

static int WantedName(const char* name) {
  size_t len = strlen(name);
  if (len < 2 || name[len - 2] != '.') return 0;
  char c = name[len - 1];
  return c == 'h' || c == 'H' || c == 'c' || c == 'C';
}

static void Walk(int dir_fd, dev_t dev);

/* What the entry is, links followed; 0 for what is neither file nor
 * directory. *id is set for directories. */
static unsigned char TypeOf(int dir_fd, dev_t dev, const struct dirent64* entry, struct DirId* id) {
  unsigned char type = entry->d_type;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat st;
    if (fstatat(dir_fd, entry->d_name, &st, 0) != 0) return 0;
    id->dev = st.st_dev;
    id->ino = st.st_ino;
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : 0;
  }
  id->dev = dev;
  id->ino = entry->d_ino;
  return type == DT_DIR || type == DT_REG ? type : 0;
}

static void TakeEntry(int dir_fd, dev_t dev, const struct dirent64* entry) {
  const char* name = entry->d_name;
  if (name[0] == '.' && entry->d_type == DT_DIR) return; /* ".", ".." and dot directories */
  const int wanted = WantedName(name);
  if (entry->d_type == DT_REG && !wanted) return;
  struct DirId id;
  const unsigned char type = TypeOf(dir_fd, dev, entry, &id);
  if (type == DT_REG && wanted) {
    TakeFile(dir_fd, name);
  } else if (type == DT_DIR && name[0] != '.' && FirstVisit(id)) {
    int sub = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub < 0) {
      fprintf(stderr, "floor: open directory %s: %s\n", name, strerror(errno));
      failures = 1;
      return;
    }
    Walk(sub, id.dev);
  }
}

/* Lists the directory whole into one buffer per level, then takes its
 * entries; closes dir_fd. */
static void Walk(int dir_fd, dev_t dev) {
  char* list = malloc(kListSize);
  if (list == NULL) {
    fprintf(stderr, "floor: out of memory\n");
    exit(1);
  }
  for (;;) {
    ssize_t got = getdents64(dir_fd, list, kListSize);
    if (got < 0) {
      fprintf(stderr, "floor: list a directory: %s\n", strerror(errno));
      failures = 1;
      break;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const struct dirent64* entry = (const struct dirent64*)(list + at);
      TakeEntry(dir_fd, dev, entry);
      at += entry->d_reclen;
    }
  }
  free(list);
  close(dir_fd);
}

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && strcmp(argv[arg], "--cold") == 0) {
    mode = kCold;
    ++arg;
  } else if (arg < argc && strcmp(argv[arg], "--scan") == 0) {
    mode = kScan;
    ++arg;
  }
  const char* root = arg < argc ? argv[arg] : "../Source";
  /* Page-aligned, as the kernel copies fastest into. */
  if (posix_memalign((void**)&buf, 4096, kReadSize) != 0) {
    fprintf(stderr, "floor: out of memory\n");
    return 1;
  }
  int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    fprintf(stderr, "floor: %s: %s\n", root, strerror(errno));
    return 1;
  }
  FirstVisit((struct DirId){st.st_dev, st.st_ino});
  Walk(fd, st.st_dev);
  while (ahead_count > 0) ReadOldestAhead();
  if (mode == kScan) {
    printf("%llu files, %llu bytes, %llu lines\n", n_files, n_bytes, n_lines);
  } else {
    printf("%llu files, %llu bytes\n", n_files, n_bytes);
  }
  free(buf);
  free(visited);
  return failures;
}
