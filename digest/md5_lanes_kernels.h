// The lane kernels behind md5_lanes.cpp, each compiled for its own
// instruction set.
//
// A kernel hashes nBlocks consecutive 64-byte blocks in each of its lanes:
// lane i reads from ppBlock[i] on and keeps its chaining values in
// state[0..3][i]. Every lane is hashed, so the caller points a lane it does not
// need at some other lane's blocks. Neither array needs any alignment.
#pragma once

#include "digest/md5_lanes.h"

#include <cstddef>
#include <cstdint>

using Md5LanesKernelFn = void (*)(uint32_t state[4][kMd5LanesMax],
                                  const unsigned char* const ppBlock[kMd5LanesMax], size_t nBlocks);

void Md5LanesAvx512(uint32_t state[4][kMd5LanesMax],
                    const unsigned char* const ppBlock[kMd5LanesMax],
                    size_t nBlocks); // 16 lanes
void Md5LanesAvx512x2(uint32_t state[4][kMd5LanesMax],
                      const unsigned char* const ppBlock[kMd5LanesMax], size_t nBlocks); // 32 lanes
void Md5LanesAvx2(uint32_t state[4][kMd5LanesMax], const unsigned char* const ppBlock[kMd5LanesMax],
                  size_t nBlocks); // 8 lanes
void Md5LanesAvx2x2(uint32_t state[4][kMd5LanesMax],
                    const unsigned char* const ppBlock[kMd5LanesMax],
                    size_t nBlocks); // 16 lanes
void Md5LanesPortable(uint32_t state[4][kMd5LanesMax],
                      const unsigned char* const ppBlock[kMd5LanesMax], size_t nBlocks);

// The portable kernel's lane count.
constexpr int kMd5LanesPortable = 3;
