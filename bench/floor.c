/* floor: the least work any survey of a source tree has to do.
 *
 * Usage: floor [DIR]        (DIR defaults to ../Source)
 *
 * Walks DIR once with readdir (d_type, lstat only when the file system does
 * not fill it in), skips every name beginning with ".", and reads each file
 * whose name ends in .h or .c (either case) whole, 1 MiB per read() into one
 * reused buffer, counting LF bytes with memchr. One file is open at a time.
 * Symbolic links are not followed. Prints the number of files, bytes and
 * LF bytes seen.
 *
 * The benchmark times the survey tool against this program: the tool walks
 * twice and parses what it reads, so this is a lower bound on its time.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { BUF_SIZE = 1 << 20 };

static char* buf;
static unsigned long long n_files, n_bytes, n_lines;
static int failures;

static int wanted_name(const char* name) {
  size_t len = strlen(name);
  if (len < 2 || name[len - 2] != '.') return 0;
  char c = name[len - 1];
  return c == 'h' || c == 'H' || c == 'c' || c == 'C';
}

static void read_file(int dir_fd, const char* name) {
  int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    fprintf(stderr, "floor: open %s: %s\n", name, strerror(errno));
    failures = 1;
    return;
  }
  for (;;) {
    ssize_t got = read(fd, buf, BUF_SIZE);
    if (got < 0) {
      if (errno == EINTR) continue;
      fprintf(stderr, "floor: read %s: %s\n", name, strerror(errno));
      failures = 1;
      break;
    }
    if (got == 0) break;
    n_bytes += (unsigned long long)got;
    const char* p = buf;
    const char* end = buf + got;
    while ((p = memchr(p, '\n', (size_t)(end - p))) != NULL) {
      ++n_lines;
      ++p;
    }
  }
  close(fd);
  ++n_files;
}

/* Takes ownership of dir_fd. */
static void walk(int dir_fd) {
  DIR* dir = fdopendir(dir_fd);
  if (dir == NULL) {
    fprintf(stderr, "floor: fdopendir: %s\n", strerror(errno));
    close(dir_fd);
    failures = 1;
    return;
  }
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    const char* name = entry->d_name;
    if (name[0] == '.') continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode))
        type = DT_DIR;
      else if (S_ISREG(st.st_mode))
        type = DT_REG;
      else
        continue;
    }
    if (type == DT_DIR) {
      int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (sub < 0) {
        fprintf(stderr, "floor: opendir %s: %s\n", name, strerror(errno));
        failures = 1;
        continue;
      }
      walk(sub);
    } else if (type == DT_REG && wanted_name(name)) {
      read_file(dirfd(dir), name);
    }
  }
  closedir(dir);
}

int main(int argc, char** argv) {
  const char* root = argc > 1 ? argv[1] : "../Source";
  /* On a cache line: the kernel copies a block into a buffer a few bytes
   * off a line (where malloc puts a block this large) several times more
   * slowly, and the floor must not pay for that. */
  if (posix_memalign((void**)&buf, 64, BUF_SIZE) != 0) buf = NULL;
  if (buf == NULL) {
    fprintf(stderr, "floor: out of memory\n");
    return 1;
  }
  int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "floor: %s: %s\n", root, strerror(errno));
    return 1;
  }
  walk(fd);
  printf("%llu files, %llu bytes, %llu lines\n", n_files, n_bytes, n_lines);
  free(buf);
  return failures;
}
