// The two source descriptions that the library reports through build_info and
// that the program pins: both sides include this header, so they cannot drift.
#pragma once

#define ZS_ABI_VERSION 4u

#define ZS_BUILD_COMMIT "3f6c2a9e4b1d08c7a5e29f0b6d13c48e7a95b2d1"
#define ZS_BUILD_SOURCE_PROTOCOL \
  "git+https://git.zenfa.invalid/zenfa/zenfa_signal?rev=" ZS_BUILD_COMMIT "#" ZS_BUILD_COMMIT
#define ZS_BUILD_SOURCE_PQ_RATCHET                                            \
  "git+https://git.zenfa.invalid/zenfa/zenfa_pq_ratchet.git?tag=v1.5.3#"       \
  "9d2e5b70c4a18f36e0b7d9c2a5f41e83b6d07a19"
