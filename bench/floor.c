/* The floor for start-up cost: opens and maps the same object as kovrel,
 * answers STAT and QUIT on standard input with the same bytes kovrel writes,
 * and exits. One read of the input, one write of the output, no fallbacks,
 * no guards: what the machine costs for this job and nothing more.
 * Usage: floor [INSTANCE]  (argv[0]'s last component is the usage name). */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "block_numbers.h"

enum { BlockSize = 984 };

static char out[1 << 16];
static size_t used;

static void put(const char* text, size_t size) {
  if (size > sizeof out - used) size = sizeof out - used;
  memcpy(out + used, text, size);
  used += size;
}

static void line(const char* text) {
  put(text, strlen(text));
  put("\r\n", 2);
}

/* Label, then the field's bytes up to its NUL or its width. */
static void text_line(const char* label, const unsigned char* b, size_t at,
                      size_t width) {
  const unsigned char* nul = memchr(b + at, 0, width);
  put(label, strlen(label));
  put((const char*)b + at, nul ? (size_t)(nul - (b + at)) : width);
  put("\r\n", 2);
}

static void rate(char* text, size_t size, uint32_t value) {
  int n = snprintf(text, size, "%u", value / 1000);
  uint32_t fraction = value % 1000;
  if (fraction == 0) return;
  char digits[4];
  snprintf(digits, sizeof digits, "%03u", fraction);
  int kept = 3;
  while (digits[kept - 1] == '0') --kept;
  snprintf(text + n, size - n, ".%.*s", kept, digits);
}

static void report(const unsigned char* b) {
  char t[160], r1[24], r2[24];
  uint16_t version = u16(b, 6);
  uint8_t mode = b[148];
  snprintf(t, sizeof t, "Laenge der Struktur: %u", u32(b, 0));
  line(t);
  snprintf(t, sizeof t, "Strukturversion    : %u", u16(b, 4));
  line(t);
  snprintf(t, sizeof t, "Programmversion    : %u.%u", version >> 8,
           version & 0xFF);
  line(t);
  snprintf(t, sizeof t, "Prozesszaehler     : %u", u32(b, 120));
  line(t);
  line("");
  snprintf(t, sizeof t, "Summiertes Datenvolumen: %u kBytes", u32(b, 124));
  line(t);
  snprintf(t, sizeof t, "Summierte Onlinezeit   : %u Minuten", u32(b, 128));
  line(t);
  line("");
  snprintf(t, sizeof t, "Aktuelle Onlinezeit        : %u Sekunden",
           u32(b, 132));
  line(t);
  snprintf(t, sizeof t, "Aktuelle/Letzte Offlinezeit: %u Sekunden",
           u32(b, 136));
  line(t);
  line("");
  rate(r1, sizeof r1, u32(b, 140));
  rate(r2, sizeof r2, u32(b, 144));
  snprintf(t, sizeof t, "Upspeed  : %s kBytes/s", r1);
  line(t);
  snprintf(t, sizeof t, "Downspeed: %s kBytes/s", r2);
  line(t);
  line("");
  snprintf(t, sizeof t, "Betriebsart  : %u (%s)", mode,
           mode == 1   ? "GPRS"
           : mode == 2 ? "UMTS"
                       : "unknown");
  line(t);
  snprintf(t, sizeof t, "Signalstaerke: %u = %u%% = %d DBM", b[149], b[150],
           (int16_t)u16(b, 152));
  line(t);
  line("");
  text_line("Netzname: ", b, 154, 32);
  text_line("PLMN    : ", b, 186, 7);
  text_line("LAC     : ", b, 193, 5);
  text_line("Cell-ID : ", b, 198, 5);
  line("");
  text_line("Meldung      : ", b, 203, 65);
  text_line("Mini-Meldung : ", b, 268, 49);
  text_line("Fehlermeldung: ", b, 317, 33);
}

static int is_word(const char* p, size_t n, const char* word) {
  if (n != 4) return 0;
  for (size_t i = 0; i < 4; ++i) {
    char c = p[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != word[i]) return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  const char* suffix = argc > 1 ? argv[1] : "";
  const char* program = argc > 0 ? argv[0] : "";
  const char* slash = strrchr(program, '/');
  if (slash) program = slash + 1;

  line("Kovrel 1.4.5c [Bramlink 4.5 release (09.10.2008)]");
  line(
      "A console for the Bramlink connection manager, by the Kovrel "
      "developers.");
  line("");
  line("(compatible with Bramlink 4.1 to 4.5)");
  line("");
  line("Usage:");
  put("> ", 2);
  put(program, strlen(program));
  line(" [INSTANCE]");
  line("");

  char name[256];
  snprintf(name, sizeof name, "/Global\\BRAMLINK_IO%s", suffix);
  const unsigned char* block = NULL;
  int fd = shm_open(name, O_RDWR, 0);
  if (fd >= 0) {
    void* view =
        mmap(NULL, BlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view != MAP_FAILED) block = view;
  }
  line("");
  put("Instance   : ", 13);
  line(suffix);
  line(block ? "Access Mode: ALL" : "Access Mode: NONE");
  line("");
  line("Commands available:");
  line("  QUIT - close application");
  if (block) line("  STAT - print connection statistics");
  line("");

  static char in[1 << 16];
  size_t have = 0;
  ssize_t got;
  while (have < sizeof in && (got = read(0, in + have, sizeof in - have)) > 0) {
    have += (size_t)got;
  }
  const char *p = in, *end = in + have;
  for (;;) {
    put("> ", 2);
    if (p >= end) break;
    const char* lf = memchr(p, '\n', (size_t)(end - p));
    const char* stop = lf ? lf : end;
    size_t n = (size_t)(stop - p);
    if (n > 0 && p[n - 1] == '\r') --n;
    line("");
    int quit = is_word(p, n, "quit");
    if (n > 0) {
      if (is_word(p, n, "stat") && block) report(block);
      line("");
    }
    if (quit) break;
    p = lf ? lf + 1 : end;
  }
  if (block) munmap((void*)block, BlockSize);
  if (fd >= 0) close(fd);
  return write(1, out, used) == (ssize_t)used ? 0 : 1;
}
