// XolMirrorPrisms1's instance set-up and frame: the shared tables, then every
// frame the walk's pixels into fEffectFrame and the whole of it to the output.
#include "warp/prism_effect.h"

#include "platform/frame_bytes.h"
#include "platform/memory.h"
#include "warp/warp_common.h"

// Sets up and renders one mirror-prism frame per call. Set-up rejects frames above kMaxPrismPixels
// and allocates fEffectFrame; buildPrismTables then takes the two shared tables and allocates the
// rotation table and one walk row start per frame row. Each frame fills a PrismRenderJob from the
// parameters, rebuilds the rotation table only when needed, plans the walk into fWalkRowStarts,
// renders, and copies whatever of fEffectFrame the render has not already put in the output.
bool allocatePrismFrameBuffers(PlugObj* obj, int bytesPerPixel) {
    const VideoInfoStruct& vi = obj->videoInfo;
    // The product is taken in 64 bits so that large sides cannot overflow before the check.
    if (uint64_t(vi.frameWidth) * vi.frameHeight > kMaxPrismPixels)
        return false;
    PrismObj* self = effectRecord<PrismObj>(obj);
    self->fEffectFrame = allocateFrameBuffer(obj, bytesPerPixel);
    return self->fEffectFrame != nullptr;
}

bool buildPrismTables(PlugObj* obj) {
    PrismObj* self = effectRecord<PrismObj>(obj);
    self->fAngleTable = sharedAngleTable();
    self->fSinCosTable = sharedSinCosTable();
    self->fRotationTable = static_cast<SinCosEntry*>(alignedAllocArray(kSinCosEntries, sizeof(SinCosEntry)));
    // One entry per row is enough: planPrismWalk records at most one start per value of y below
    // the height.
    self->fWalkRowStarts = static_cast<int64_t*>(alignedAllocArray(obj->videoInfo.frameHeight, sizeof(int64_t)));
    // Zero forces the first frame to build the rotation table.
    self->fRotationReady = 0;
    return self->fAngleTable && self->fSinCosTable && self->fRotationTable && self->fWalkRowStarts;
}

uint32_t prismProcessFrameMulti(PlugObj* obj, MultiFrameData* pFrameData) {
    FrameJob frame;
    if (!prepareWarpFrame(obj, pFrameData, &frame))
        return FF_FAIL;
    PrismObj* self = effectRecord<PrismObj>(obj);
    const int64_t width = frame.width, height = frame.height;
    const int64_t frameBytes = width * height * frame.bytesPerPixel;
    const bool overlapping = framesOverlap(frame);
    PrismRenderJob job;
    job.angleTable = self->fAngleTable;
    job.rotationTable = self->fRotationTable;
    job.input = frame.input;
    job.picture = self->fEffectFrame;
    // An output on the input may only be written once the input is read.
    job.copyTo = overlapping ? nullptr : frame.output;
    job.width = width;
    job.height = height;
    job.bytesPerPixel = frame.bytesPerPixel;
    job.values = prismFrameValuesFor(obj->params, width, height);
    const RotationInputs rotation = rotationInputsOf(job.values);
    // The table survives across frames, so it is rebuilt only the first time or when the rotation
    // inputs differ from those it was built for.
    if (!self->fRotationReady || !(rotation == self->fRotationBuiltFor)) {
        buildRotationTable(self->fRotationTable, self->fSinCosTable, job.values);
        self->fRotationBuiltFor = rotation;
        self->fRotationReady = 1;
    }
    const PrismWalk walk = planPrismWalk(job.values.walkScale, width, height, self->fWalkRowStarts);
    renderMirrorPrisms(job, walk, self->fWalkRowStarts);
    // The rest of the picture holds what earlier frames left there.
    const int64_t copied = overlapping ? 0 : walk.rowCount * walk.visitsPerRow * frame.bytesPerPixel;
    copyFrameBytes(frame.output + copied, self->fEffectFrame + copied, size_t(frameBytes - copied));
    return FF_SUCCESS;
}
