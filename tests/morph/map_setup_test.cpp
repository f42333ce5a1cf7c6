// What instance set-up leaves besides the maps: zero-filled frame buffers,
// the zoom tables and the renderer's copy of the start map, checked on an
// instance made from memory that held other bytes before.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <vector>

#include "tests/morph/morph_test_instance.h"

namespace {

// Keeps freed blocks in the heap, and hands one back full of 0xAB bytes, so
// that a buffer set-up forgets to fill does not happen to be zero.
void dirtyTheHeap(size_t bytes) {
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    void* block = malloc(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, bytes);
    free(block);
}

// Sizes whose buffers span several blocks of the parallel fill, full size
// and quarter size.
const int kSizes[][2] = {{641, 479}, {480, 270}, {4100, 37}, {4097, 100}};

TEST(InstanceSetUp, FrameBuffersHoldZeroBytes) {
    for (const auto& size : kSizes) {
        for (int bpp : {3, 4}) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " at " << bpp << " bytes per pixel");
            dirtyTheHeap(8 * size_t(size[0]) * size[1] * 4);
            MorphInstance instance(size[0], size[1], bpp);
            ASSERT_NE(instance.obj, nullptr);
            const size_t bytes = instance.frameBytes();
            for (const uint8_t* buffer : {instance.obj->fEffectFrame, instance.obj->fUpscaledFrame})
                for (size_t i = 0; i < bytes; ++i)
                    ASSERT_EQ(buffer[i], 0) << "byte " << i << " of " << bytes;
        }
    }
}

// Entry j of level L is floor(j (L + 1) / 4) mod the map side, counted here
// with a running column and remainder instead of a product.
std::vector<int32_t> zoomTableByCounting(int32_t side, int level) {
    std::vector<int32_t> table(4 * size_t(side));
    int32_t column = 0, quarters = 0;
    for (int32_t& entry : table) {
        entry = column;
        quarters += level + 1;
        column = (column + quarters / 4) % side;
        quarters %= 4;
    }
    return table;
}

TEST(InstanceSetUp, EveryZoomTableOfBothAxes) {
    for (const auto& size : kSizes) {
        dirtyTheHeap(8 * size_t(size[0]) * size[1] * 4);
        MorphInstance instance(size[0], size[1]);
        ASSERT_NE(instance.obj, nullptr);
        const MorphGeometry& g = instance.geometry;
        for (int level = 0; level < kZoomLevels; ++level) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " level " << level);
            const std::vector<int32_t> x = zoomTableByCounting(g.mapWidth, level);
            const std::vector<int32_t> y = zoomTableByCounting(g.mapHeight, level);
            for (size_t j = 0; j < x.size(); ++j)
                ASSERT_EQ(instance.obj->fZoomTablesX[level][j], x[j]) << "X entry " << j;
            for (size_t j = 0; j < y.size(); ++j)
                ASSERT_EQ(instance.obj->fZoomTablesY[level][j], y[j]) << "Y entry " << j;
        }
    }
}

TEST(InstanceSetUp, RendererStartsFromTheWholeStartMap) {
    for (const auto& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        dirtyTheHeap(8 * size_t(size[0]) * size[1] * 4);
        MorphInstance instance(size[0], size[1]);
        ASSERT_NE(instance.obj, nullptr);
        const size_t built = size_t(instance.geometry.mapWidth) * instance.geometry.mapHeight;
        for (size_t i = 0; i < built; ++i) {
            const RenderEntry expected = renderEntryOf(instance.obj->fCurrentMap[i]);
            const RenderEntry& e = instance.obj->fRenderMap[i];
            ASSERT_TRUE(e.positionX == expected.positionX && e.positionY == expected.positionY &&
                        e.shade == expected.shade)
                << "entry " << i << " of " << built;
        }
        EXPECT_FALSE(instance.obj->renderMapStale);
    }
}

}  // namespace
