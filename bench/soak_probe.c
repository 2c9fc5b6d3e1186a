/* Loaded into the updater by the soak (LD_PRELOAD). When the process ends
   through exit, it writes to the file that KYP_SOAK_PROBE names: its peak
   resident size in KiB, the number of descriptors still open that it did not
   inherit, and what each of those refers to. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kTracked = 4096 };
static unsigned char inherited[kTracked];

/* Calls visit for each open descriptor but the listing's own. */
static void eachOpen(void (*visit)(int fd, void* arg), void* arg) {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return;
  struct dirent* e;
  while ((e = readdir(d))) {
    const int fd = atoi(e->d_name);
    if (e->d_name[0] != '.' && fd != dirfd(d)) visit(fd, arg);
  }
  closedir(d);
}

static void markInherited(int fd, void* arg) {
  (void)arg;
  if (fd < kTracked) inherited[fd] = 1;
}

__attribute__((constructor)) static void start(void) {
  eachOpen(markInherited, NULL);
}

struct leaks {
  int count;
  char list[1024];
};

static void noteLeak(int fd, void* arg) {
  struct leaks* l = arg;
  if (fd < kTracked && inherited[fd]) return;
  ++l->count;
  char path[64], target[256];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(path, target, sizeof target - 1);
  target[n > 0 ? n : 0] = '\0';
  const size_t used = strlen(l->list);
  snprintf(l->list + used, sizeof l->list - used, " %d=%s", fd, target);
}

__attribute__((destructor)) static void report(void) {
  const char* out = getenv("KYP_SOAK_PROBE");
  if (!out) return;
  struct leaks l = {0, ""};
  eachOpen(noteLeak, &l);
  long peak = -1;
  char line[256];
  FILE* status = fopen("/proc/self/status", "r");
  while (status && fgets(line, sizeof line, status)) {
    if (strncmp(line, "VmHWM:", 6) == 0) peak = atol(line + 6);
  }
  if (status) fclose(status);
  FILE* o = fopen(out, "w");
  if (o) {
    fprintf(o, "%ld %d%s\n", peak, l.count, l.list);
    fclose(o);
  }
}
