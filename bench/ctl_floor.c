/* The floor for kovrelctl: the same jobs with nothing beyond them, so the
 * benchmark can say what kovrelctl costs over what the machine costs.
 *
 *   ctl_floor stat INSTANCE   the block as kovrelctl's one-line JSON object
 *   ctl_floor send INSTANCE   each line of standard input posted, its reply
 *                             awaited on kovrelctl's poll schedule, printed
 *   ctl_floor list            every instance as kovrelctl's JSON array
 *
 * No checks, no fallbacks, no escapes: it writes the same bytes as kovrelctl
 * only for the benchmark's blocks, whose texts are plain ASCII. Built with
 * STAT_ONLY (the statically linked floor) it has no user lookup, which a
 * static program cannot do. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "block_numbers.h"

enum { BlockSize = 984, CommandAt = 20, CommandSize = 100, ReplyAt = 384 };

static const char GlobalPrefix[] = "Global\\BRAMLINK_IO";

static unsigned char* map_block(const char* suffix, int writable) {
  char name[256];
  snprintf(name, sizeof name, "/%s%s", GlobalPrefix, suffix);
  int fd = shm_open(name, writable ? O_RDWR : O_RDONLY, 0);
  if (fd < 0) return NULL;
  void* view = mmap(NULL, BlockSize, PROT_READ | (writable ? PROT_WRITE : 0),
                    MAP_SHARED, fd, 0);
  close(fd);
  return view == MAP_FAILED ? NULL : view;
}

static void text_field(const char* key, const unsigned char* b, size_t at,
                       size_t width) {
  printf(",\"%s\":\"%.*s\"", key, (int)width, (const char*)b + at);
}

/* What stat does beyond the fields: the time of the look, and two reads of
 * the block compared, so that the JSON can say whether it held still. */
static void utc_now(char* text, size_t size) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm utc;
  gmtime_r(&now.tv_sec, &utc);
  size_t n = strftime(text, size, "%Y-%m-%dT%H:%M:%S", &utc);
  snprintf(text + n, size - n, ".%03ldZ", now.tv_nsec / 1000000);
}

static int stat_block(const char* suffix) {
  const unsigned char* view = map_block(suffix, 0);
  if (!view) return 3;
  unsigned char b[BlockSize], again[BlockSize];
  memcpy(b, view, BlockSize);
  memcpy(again, view, BlockSize);
  int consistent = memcmp(b, again, BlockSize) == 0;
  char time[40];
  utc_now(time, sizeof time);
  uint8_t mode = b[148];
  unsigned version = u16(b, 6);
  printf(
      "{\"schema_version\":1,\"time\":\"%s\",\"instance\":\"%s\","
      "\"up\":true,\"state\":\"up\",\"name\":\"Global\\\\BRAMLINK_IO%s\","
      "\"access\":\"ALL\",\"consistent\":%s,\"struct_length\":%u,"
      "\"struct_version\":%u,\"program_version\":%u,"
      "\"program_version_text\":\"%u.%u\",\"process_counter\":%u,"
      "\"total_volume_kb\":%u,\"total_online_minutes\":%u,"
      "\"online_seconds\":%u,\"offline_seconds\":%u,\"up_speed\":%u,"
      "\"down_speed\":%u,\"network_mode\":%u,\"network_mode_name\":\"%s\","
      "\"signal_strength\":%u,\"signal_percent\":%u,\"signal_dbm\":%d",
      time, suffix, suffix, consistent ? "true" : "false", u32(b, 0), u16(b, 4),
      version, version >> 8, version & 0xFF, u32(b, 120), u32(b, 124),
      u32(b, 128), u32(b, 132), u32(b, 136), u32(b, 140), u32(b, 144), mode,
      mode == 1   ? "GPRS"
      : mode == 2 ? "UMTS"
                  : "unknown",
      b[149], b[150], (int16_t)u16(b, 152));
  text_field("network_name", b, 154, 32);
  text_field("plmn", b, 186, 7);
  text_field("lac", b, 193, 5);
  text_field("cell_id", b, 198, 5);
  text_field("message", b, 203, 65);
  text_field("mini_message", b, 268, 49);
  text_field("error_message", b, 317, 33);
  printf("}\n");
  return 0;
}

static void sleep_ms(unsigned ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static int send_lines(const char* suffix) {
  volatile unsigned char* b = map_block(suffix, 1);
  if (!b) return 3;
  char line[4096];
  while (fgets(line, sizeof line, stdin)) {
    size_t n = strcspn(line, "\r\n");
    if (n == 0 || n >= CommandSize) continue;
    b[ReplyAt] = 0;
    __atomic_thread_fence(__ATOMIC_RELEASE);
    for (size_t i = 0; i < n; ++i) b[CommandAt + i] = (unsigned char)line[i];
    __atomic_thread_fence(__ATOMIC_RELEASE);
    b[CommandAt + n] = 0;
    for (unsigned ms = 1; line[0] == ':' && b[ReplyAt] == 0;
         ms = ms * 2 > 100 ? 100 : ms * 2) {
      sleep_ms(ms);
    }
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    printf("%.600s\n", (const char*)b + ReplyAt);
    fflush(stdout);
  }
  return 0;
}

#ifndef STAT_ONLY
static const char LocalPrefix[] = "BRAMLINK_IO";

static int by_name(const struct dirent** a, const struct dirent** b) {
  return strcmp((*a)->d_name, (*b)->d_name);
}

static int instance_name(const struct dirent* entry) {
  return strncmp(entry->d_name, GlobalPrefix, sizeof GlobalPrefix - 1) == 0 ||
         strncmp(entry->d_name, LocalPrefix, sizeof LocalPrefix - 1) == 0;
}

/* One pass over /proc: whether any process maps anything from /dev/shm; the
 * benchmark's objects are mapped by nobody, so the floor stops at that. */
static void scan_mappers(void) {
  DIR* proc = opendir("/proc");
  if (!proc) return;
  char path[300], text[4096];
  for (struct dirent* entry; (entry = readdir(proc));) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    snprintf(path, sizeof path, "/proc/%s/maps", entry->d_name);
    FILE* maps = fopen(path, "r");
    if (!maps) continue;
    while (fgets(text, sizeof text, maps)) {
      if (strstr(text, " /dev/shm/")) break;
    }
    fclose(maps);
  }
  closedir(proc);
}

static int list_instances(void) {
  struct dirent** entries;
  int count = scandir("/dev/shm", &entries, instance_name, by_name);
  if (count < 0) return 1;
  scan_mappers();
  uid_t owner_uid = (uid_t)-1;
  char owner[256] = "";
  printf("[");
  for (int i = 0; i < count; ++i) {
    const char* name = entries[i]->d_name;
    int global = strncmp(name, GlobalPrefix, sizeof GlobalPrefix - 1) == 0;
    const char* suffix =
        name + (global ? sizeof GlobalPrefix : sizeof LocalPrefix) - 1;
    char path[512];
    snprintf(path, sizeof path, "/dev/shm/%s", name);
    struct stat info;
    int fd = open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 || fstat(fd, &info) != 0) {
      if (fd >= 0) close(fd);
      continue;
    }
    const unsigned char* b =
        mmap(NULL, BlockSize, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (info.st_uid != owner_uid) {
      struct passwd* user = getpwuid(info.st_uid);
      snprintf(owner, sizeof owner, "%s", user ? user->pw_name : "?");
      owner_uid = info.st_uid;
    }
    printf(
        "%s{\"instance\":\"%s\",\"name\":\"%s%s\",\"scope\":\"%s\","
        "\"access\":\"ALL\",\"size\":%lld,\"StructVersion\":%u,"
        "\"ProgramVersion\":%u,\"owner\":\"%s\",\"mappers\":[]}",
        i > 0 ? "," : "", suffix, global ? "Global\\\\BRAMLINK_IO" : "",
        global ? suffix : name, global ? "global" : "local",
        (long long)info.st_size, u16(b, 4), u16(b, 6), owner);
    munmap((void*)b, BlockSize);
    free(entries[i]);
  }
  free(entries);
  printf("]\n");
  return 0;
}
#endif

int main(int argc, char** argv) {
  const char* job = argc > 1 ? argv[1] : "";
  const char* suffix = argc > 2 ? argv[2] : "";
  if (strcmp(job, "stat") == 0) return stat_block(suffix);
  if (strcmp(job, "send") == 0) return send_lines(suffix);
#ifndef STAT_ONLY
  if (strcmp(job, "list") == 0) return list_instances();
#endif
  fputs("usage: ctl_floor stat|send INSTANCE | ctl_floor list\n", stderr);
  return 2;
}
