// Instance set-up of the lens field: the shared profile, the frame-sized
// copy and map, and the lens state, which the first drawing frame scatters.
#include <cstring>

#include "platform/memory.h"
#include "warp/lens/lens_field.h"
#include "warp/lens/lens_profile.h"

bool setupGlassOrbsInstance(PlugObj* obj) {
    GlassOrbsObj* self = effectRecord<GlassOrbsObj>(obj);
    const VideoInfoStruct& vi = obj->videoInfo;
    self->fLensProfile = sharedLensProfile(lensProfileShape(vi));
    self->fLensesReady = 0;
    size_t pixels;
    if (!self->fLensProfile || !checkedSize(vi.frameWidth, vi.frameHeight, &pixels))
        return false;
    self->fInputCopy = static_cast<uint8_t*>(alignedAllocArray(pixels, 4));
    self->fSampleMap = static_cast<SamplePoint*>(alignedAllocArray(pixels, sizeof(SamplePoint)));
    self->fAttractors = static_cast<Vec3f*>(alignedAllocZeroed(kAttractorCount * sizeof(Vec3f)));
    self->fLensPositions = static_cast<Vec4f*>(alignedAllocZeroed(kLensCount * sizeof(Vec4f)));
    self->activeLensCount = kLensCount;
    self->fLensVelocities = static_cast<Vec3f*>(alignedAllocZeroed(kLensCount * sizeof(Vec3f)));
    self->rotationX = self->rotationY = self->rotationZ = 0.0f;
    return self->fInputCopy && self->fSampleMap && self->fAttractors && self->fLensPositions &&
           self->fLensVelocities;
}
