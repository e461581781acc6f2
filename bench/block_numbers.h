/* The floors' reads of the block's numbers: little-endian, unaligned. */
#ifndef KOVREL_BENCH_BLOCK_NUMBERS_H_
#define KOVREL_BENCH_BLOCK_NUMBERS_H_

#include <stdint.h>
#include <string.h>

static inline uint32_t u32(const unsigned char* b, size_t at) {
  uint32_t v;
  memcpy(&v, b + at, 4);
  return v;
}

static inline uint16_t u16(const unsigned char* b, size_t at) {
  uint16_t v;
  memcpy(&v, b + at, 2);
  return v;
}

#endif /* KOVREL_BENCH_BLOCK_NUMBERS_H_ */
