// The built-in tunnel table: a 1024 x 768 view from inside a bent tube, each
// cell holding the texture coordinates of the wall point seen there.
#pragma once

#include <cstdint>

struct TunnelCoord {
    int32_t u;  // angle around the tube, kTunnelTurnSteps steps per turn
    int32_t v;  // depth along the tube, larger nearer the viewer
};

inline constexpr int kTunnelRows = 768;
inline constexpr int kTunnelColumns = 1024;
inline constexpr int kTunnelMirrorColumn = 512;  // v(r, c) == v(r, 1024 - c)
inline constexpr int32_t kTunnelTurnSteps = 615;
inline constexpr int32_t kTunnelNearestV = 274;
inline constexpr int32_t kTunnelFarthestV = 21;
// u straight up and straight down the middle column, above and below the far end.
inline constexpr int32_t kTunnelUpU = 154;
inline constexpr int32_t kTunnelDownU = 461;
inline constexpr int kTunnelFirstRowBelowFarEnd = 145;
// (u(r, c) + u(r, 1024 - c)) mod 615 lies in this range: the angle reflected
// about the vertical, give or take the rounding of both sides.
inline constexpr int32_t kTunnelMirrorSumLow = 306;
inline constexpr int32_t kTunnelMirrorSumHigh = 309;

static_assert(sizeof(TunnelCoord) == 8, "the table holds 8-byte cells");

// Embedded in the plug-in at build time (tools/tunnel_table), row-major.
extern "C" const TunnelCoord tunnelTable[kTunnelRows][kTunnelColumns];
