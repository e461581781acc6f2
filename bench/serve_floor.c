/* The floor for kovrelctl serve: the least a server can do for one scrape.
 * It maps each block once, then per connection reads one request, formats
 * the same families with snprintf, answers and closes, as Prometheus meets
 * it when it opens a connection per scrape.
 *
 *   serve_floor PORT SUFFIX...
 *
 * No parsing, no checks, no escapes, no liveness: it writes text of the
 * same shape and about the same size, for the benchmark's blocks only. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "block_numbers.h"

enum { BlockSize = 984 };

static const struct {
  const char* name;
  const char* type;
  size_t at;
  unsigned scale;
} Families[] = {
    {"bramlink_heartbeats_total", "counter", 120, 1},
    {"bramlink_transferred_bytes_total", "counter", 124, 1000},
    {"bramlink_online_seconds_total", "counter", 128, 60},
    {"bramlink_online_duration_seconds", "gauge", 132, 1},
    {"bramlink_offline_duration_seconds", "gauge", 136, 1},
    {"bramlink_upload_rate_bytes_per_second", "gauge", 140, 1},
    {"bramlink_download_rate_bytes_per_second", "gauge", 144, 1},
};

static size_t format(char* out, size_t size, const unsigned char** blocks,
                     char** suffixes, int count) {
  size_t n = 0;
  n += snprintf(out + n, size - n,
                "# HELP bramlink_up 1 when the instance's block is attached "
                "and readable, else 0.\n# TYPE bramlink_up gauge\n");
  for (int i = 0; i < count; ++i) {
    n += snprintf(out + n, size - n, "bramlink_up{suffix=\"%s\"} 1\n",
                  suffixes[i]);
  }
  for (size_t f = 0; f < sizeof Families / sizeof Families[0]; ++f) {
    n += snprintf(out + n, size - n,
                  "# HELP %s The host's figure.\n# TYPE %s %s\n",
                  Families[f].name, Families[f].name, Families[f].type);
    for (int i = 0; i < count; ++i) {
      n += snprintf(out + n, size - n, "%s{suffix=\"%s\"} %llu\n",
                    Families[f].name, suffixes[i],
                    (unsigned long long)u32(blocks[i], Families[f].at) *
                        Families[f].scale);
    }
  }
  n += snprintf(out + n, size - n,
                "# HELP bramlink_signal_dbm Signal level in dBm.\n"
                "# TYPE bramlink_signal_dbm gauge\n");
  for (int i = 0; i < count; ++i) {
    n += snprintf(out + n, size - n,
                  "bramlink_signal_dbm{suffix=\"%s\"} %d\n"
                  "bramlink_network_info{suffix=\"%s\",network_name=\"%.32s\","
                  "plmn=\"%.7s\"} 1\n",
                  suffixes[i], (int16_t)u16(blocks[i], 152), suffixes[i],
                  (const char*)blocks[i] + 154, (const char*)blocks[i] + 186);
  }
  return n;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: serve_floor PORT SUFFIX...\n");
    return 2;
  }
  const int count = argc - 2;
  const unsigned char** blocks = calloc(count, sizeof *blocks);
  for (int i = 0; i < count; ++i) {
    char name[256];
    snprintf(name, sizeof name, "/Global\\BRAMLINK_IO%s", argv[2 + i]);
    int fd = shm_open(name, O_RDONLY, 0);
    void* view = fd < 0 ? MAP_FAILED
                        : mmap(NULL, BlockSize, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
      fprintf(stderr, "serve_floor: cannot map %s\n", name);
      return 1;
    }
    close(fd);
    blocks[i] = view;
  }
  int server = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons((uint16_t)atoi(argv[1]));
  if (bind(server, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(server, 128) != 0) {
    perror("serve_floor");
    return 1;
  }
  const size_t size = 4096 + (size_t)count * 2048;
  char* body = malloc(size);
  char head[256];
  char request[8192];
  for (;;) {
    int client = accept(server, NULL, NULL);
    if (client < 0) continue;
    size_t got = 0;
    ssize_t r;
    while ((r = read(client, request + got, sizeof request - 1 - got)) > 0) {
      got += (size_t)r;
      request[got] = '\0';
      if (strstr(request, "\r\n\r\n")) break;
    }
    const size_t length = format(body, size, blocks, argv + 2, count);
    const int head_length = snprintf(
        head, sizeof head,
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; "
        "charset=utf-8\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
        length);
    struct iovec parts[2] = {{head, (size_t)head_length}, {body, length}};
    (void)writev(client, parts, 2);
    close(client);
  }
}
