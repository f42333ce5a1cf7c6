// One frame of the lens field. The lens cloud scatters or moves on the
// calling thread; then each row band resets the map entries its lenses
// cover, draws the lenses into them in ascending order and resamples the
// row, so every map entry sums the same pushes in the same order as a
// whole-frame reset, draw and resample would, for any split of the rows.
// Rows no lens covers are the input unchanged.
#include <algorithm>
#include <cstring>

#include "platform/frame_bytes.h"
#include "platform/parallel_loop.h"
#include "warp/lens/lens_drawing.h"
#include "warp/lens/lens_motion.h"
#include "warp/lens/lens_resample.h"

LensFrameValues lensFrameValues(const ParamSlot* params, int32_t width, int32_t height) {
    auto value = [&](LensParam p) { return params[p].value; };
    auto turn = [](float angle) { return float(double(angle - 0.5f) * 6.283185307179586); };
    LensFrameValues v;
    const float m = 1.2f * std::max(float(width), float(height));
    v.cloudSpan = m;
    v.rotationX = turn(value(kAngleX));
    v.rotationY = turn(value(kAngleY));
    v.rotationZ = turn(value(kAngleZ));
    v.screenOffsetX = (value(kOriginX) - 0.5f) * (m + m);
    v.screenOffsetY = (value(kOriginY) - 0.5f) * (m + m);
    v.depthOffset = (value(kOriginZ) - 0.5f) * (m + m) + 0.5f * m;
    v.cloudShiftX = (value(kTranslateX) - 0.5f) * (0.02f * m);
    v.cloudShiftY = (value(kTranslateY) - 0.5f) * (0.02f * m);
    v.cloudShiftZ = (value(kTranslateZ) - 0.5f) * (0.02f * m);
    v.drawEnabled = value(kDrawSwitch) > 0.2f;
    const float sizeScale = (float(height) + float(width)) / 672.0f;
    v.baseLensSize = 256.0f * sizeScale * value(kDotScale);
    v.stepScale = 32.0f * sizeScale * value(kSpeed);
    v.pushGain = 4.0f * value(kLensStrength);
    const int32_t count = truncToInt32((1.1f - value(kDotScale)) * 127.0f * value(kNumLenses) + 1.0f);
    v.activeLensCount = std::clamp(count, 1, kLensCount);
    return v;
}

namespace {

struct RowJob {
    const GlassOrbsObj* obj;
    const uint8_t* source;
    uint8_t* output;
    int p;
    bool alphaRule;
    const LensSquare* squares;
    int count;
    LensProfileShape shape;
    float pushGain;
};

// scratch: room for one row of sample points.
void renderRow(const RowJob& job, int64_t y, SamplePoint* scratch) {
    const int64_t width = int32_t(job.obj->head.videoInfo.frameWidth);
    const int32_t height = int32_t(job.obj->head.videoInfo.frameHeight);
    const int64_t rowBytes = width * job.p;
    int64_t x0 = width, x1 = 0;
    for (int i = 0; i < job.count; ++i) {
        const LensSquare& s = job.squares[i];
        if (y >= s.y0 && y < s.y1) {
            x0 = std::min(x0, s.x0);
            x1 = std::max(x1, s.x1);
        }
    }
    uint8_t* outRow = job.output + y * rowBytes;
    const uint8_t* sourceRow = job.source + y * rowBytes;
    if (x0 >= x1) {
        std::memcpy(outRow, sourceRow, size_t(rowBytes));
        return;
    }
    SamplePoint* mapRow = scratch;
    resetSampleSpan(mapRow, y, x0, x1);
    drawLensRow(mapRow, y, job.squares, job.count, job.obj->fLensProfile, job.shape, job.pushGain);
    std::memcpy(outRow, sourceRow, size_t(x0 * job.p));
    resampleSpan(outRow, job.source, mapRow, y, x0, x1, int32_t(width), height, job.p, job.alphaRule);
    std::memcpy(outRow + x1 * job.p, sourceRow + x1 * job.p, size_t((width - x1) * job.p));
}

}  // namespace

uint32_t glassOrbsProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData) {
    FrameJob frame;
    if (!prepareFrameData(obj, pFrameData, &frame))
        return FF_FAIL;
    GlassOrbsObj* self = effectRecord<GlassOrbsObj>(obj);
    const LensFrameValues v = lensFrameValues(obj->params, frame.width, frame.height);
    self->rotationX = v.rotationX;
    self->rotationY = v.rotationY;
    self->rotationZ = v.rotationZ;
    if (!v.drawEnabled)
        self->fLensesReady = 0;
    self->activeLensCount = v.activeLensCount;
    if (v.drawEnabled) {
        if (!self->fLensesReady)
            scatterLenses(self, v.cloudSpan);  // the lenses do not move on this frame
        else
            moveLenses(self, v.cloudSpan, v.stepScale);
    }

    const int p = frame.bytesPerPixel;
    const size_t frameBytes = size_t(frame.width) * size_t(frame.height) * size_t(p);
    if (p != 3 && p != 4) {
        fillFrameBytes(frame.output, 0xFF, frameBytes);  // no resampling for other pixel sizes
        return FF_SUCCESS;
    }
    // The input is read at arbitrary places while the output is written, so
    // an output on top of it reads from a copy.
    const uint8_t* source = frame.input;
    if (framesOverlap(frame)) {
        copyFrameBytes(self->fInputCopy, frame.input, frameBytes);
        source = self->fInputCopy;
    }
    // Lenses with no push leave the map the identity.
    LensSquare squares[kLensCount];
    const int count = v.drawEnabled && v.pushGain != 0.0f ? placeLensSquares(self, v, squares) : 0;
    const RowJob job{self,    source, frame.output, p, obj->params[kAlphaSwitch].value > 0.5f && p == 4,
                     squares, count,  lensProfileShape(obj->videoInfo), v.pushGain};
    const int64_t rowsPerBlock = std::max<int64_t>(1, 8192 / std::max(frame.width, 1));
    // A block's rows all use the map row of its first row, which stays in
    // the cache; no other block touches it.
    parallelFor(frame.height, rowsPerBlock, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y)
            renderRow(job, y, self->fSampleMap + begin * frame.width);
    });
    return FF_SUCCESS;
}
