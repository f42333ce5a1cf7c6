// XolTubeRide1's instance set-up: the size limits, the tube picture, the
// map resampled from the tunnel table, and the per-frame lookups.
#include "platform/memory.h"
#include "platform/parallel_loop.h"
#include "warp/tunnel_effect.h"
#include "warp/tunnel_table.h"

bool allocateTunnelFrame(PlugObj* obj, int bytesPerPixel) {
    const VideoInfoStruct& vi = obj->videoInfo;
    // The map build divides by both sides, and the width enters products
    // that must stay within 32 bits.
    if (vi.frameWidth == 0 || vi.frameHeight == 0 || vi.frameWidth > kMaxTunnelWidth)
        return false;
    TubeRideObj* self = effectRecord<TubeRideObj>(obj);
    self->fEffectFrame = allocateFrameBuffer(obj, bytesPerPixel);
    return self->fEffectFrame != nullptr;
}

void buildTunnelMap(TubeRideObj* obj) {
    const int32_t w = int32_t(obj->head.videoInfo.frameWidth), h = int32_t(obj->head.videoInfo.frameHeight);
    // The width is at most 32767, so widthScale (64 w) times a cell value and
    // x times columnStep fit 32 bits; y times rowStep stays below 768 << 16
    // for any height. A capped v is below the width's scale (274 w / 1024),
    // so it fits 16 bits however tall the frame.
    const int32_t columnStep = (kTunnelColumns << 16) / w;
    const int32_t rowStep = (kTunnelRows << 16) / h;
    const int32_t widthScale = (w << 16) / 1024;
    TunnelMapEntry* map = obj->fTunnelMap;
    const int64_t rowsPerBlock = 1 + 16384 / w;
    parallelFor(h, rowsPerBlock, [&](int64_t rowBegin, int64_t rowEnd) {
        for (int32_t y = int32_t(rowBegin); y < int32_t(rowEnd); ++y) {
            int32_t tableRow = (y * rowStep) >> 16;
            if (tableRow > kTunnelRows - 1)
                tableRow = kTunnelRows - 1;
            const TunnelCoord* cells = tunnelTable[tableRow];
            TunnelMapEntry* out = map + size_t(y) * size_t(w);
            for (int32_t x = 0; x < w; ++x) {
                int32_t tableColumn = (x * columnStep) >> 16;
                if (tableColumn > kTunnelColumns - 1)
                    tableColumn = kTunnelColumns - 1;
                const TunnelCoord cell = cells[tableColumn];
                int32_t u = (cell.u * widthScale) >> 16;
                int32_t v = (cell.v * widthScale) >> 16;
                out[x] = TunnelMapEntry{uint16_t(u < w - 1 ? u : w - 1), uint16_t(v < h - 1 ? v : h - 1)};
            }
        }
    });
}

bool setupTunnelInstance(PlugObj* obj) {
    TubeRideObj* self = effectRecord<TubeRideObj>(obj);
    const size_t w = obj->videoInfo.frameWidth, h = obj->videoInfo.frameHeight;
    self->fTunnelMap = static_cast<TunnelMapEntry*>(alignedAllocArray(w * h, sizeof(TunnelMapEntry)));
    self->fRowStarts = static_cast<size_t*>(alignedAllocArray(w, sizeof(size_t)));
    self->fColumnBytes = static_cast<uint32_t*>(alignedAllocArray(h, sizeof(uint32_t)));
    if (!self->fTunnelMap || !self->fRowStarts || !self->fColumnBytes)
        return false;
    buildTunnelMap(self);
    self->phaseX = self->phaseX2 = self->phaseY = self->phaseY2 = 0.0;
    self->scrollX = self->scrollY = 0.0;
    return true;
}
